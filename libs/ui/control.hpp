// The interface thread's end of the control channel: each frame it answers
// the requests that arrived, through the operations of the application (Host)
// and of the window (Toolkit).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/control_input.hpp"
#include "ui/control_server.hpp"

namespace quillery::ui::control {

// What the application offers to a script.
class Host {
public:
    virtual ~Host() = default;
    virtual Json state() = 0;
    virtual Answer command(const std::string& id) = 0;
    virtual Json commands() = 0;
    virtual Answer set(const std::string& key, const std::string& value) = 0;
    virtual Answer open(const std::string& path) = 0;
    virtual Answer drop_files(const Json& params) = 0;
    virtual Answer dock(const Json& params, bool reset) = 0;
    virtual Answer import(const Json& params) = 0;
    // True when the window closes now; false when a prompt stands in the way.
    virtual bool request_quit() = 0;
};

struct WindowFacts {
    float width = 0, height = 0, pixels_per_point = 1;
};

// A captured frame: premultiplied RGBA rows, top row first.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// What the dispatcher asks of the window.
class Toolkit {
public:
    virtual ~Toolkit() = default;
    virtual WindowFacts window() = 0;
    virtual void request_frame() = 0;
    virtual void request_inner_size(float width, float height) = 0;
    virtual void request_screenshot(std::uint64_t number) = 0;
    // The scan code for a key name ("A", "Enter", "Escape", "ArrowDown", "F5", ...).
    virtual std::optional<int> key_named(std::string_view name) = 0;
};

double now_secs();

class Control {
public:
    Control(std::shared_ptr<RequestChannel> channel, std::shared_ptr<Shared> shared);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Answers what waits and what arrived; `images` are the screenshots that
    // came back with this frame, by number.
    void handle(Host& host, Toolkit& toolkit,
                std::vector<std::pair<std::uint64_t, Image>> images = {});

    // Operations shared with the dispatcher (public for tests).
    std::uint32_t inject(std::vector<Batch> batches);
    std::uint64_t passes();
    const std::shared_ptr<Shared>& shared() const { return shared_; }
    std::size_t pending_count() const { return pending_.size(); }

    struct Outcome {
        enum class Kind { Reply, AfterPasses, Screenshot, Failed } kind = Kind::Reply;
        Json value;
        std::string error;
        std::uint32_t passes = 0;
        std::optional<Region> region;
    };
    static Outcome failed(std::string text);
    static Outcome after(std::uint32_t passes, Json value);
    Outcome dispatch(const std::string& method, const Json& params, Host& host, Toolkit& toolkit);

    Outcome click(const Json& params);
    Outcome focus(const Json& params);
    Outcome drag(const Json& params);
    std::expected<Json, std::string> inspect(const Json& params);

private:
    struct Pending {
        ReplySender reply;
        bool screenshot = false;
        Json value;
        std::uint64_t target = 0;
        std::uint64_t number = 0;
        double start = 0;
        std::optional<Region> region;
    };
    std::shared_ptr<RequestChannel> channel_;
    std::shared_ptr<Shared> shared_;
    std::vector<Pending> pending_;
    std::uint64_t screenshot_counter_ = 1;
};

// Answers one screenshot from a captured image (region in points).
Answer screenshot_answer(const Image& image, std::optional<Region> region, float pixels_per_point);

// A number the interface holds in 32 bits, widened; null when not finite.
Json widened(float v);

// Standard base64 with padding.
std::string base64(const std::uint8_t* data, std::size_t size);

// The "did not happen within 5 s" text.
std::string not_drawn(std::string_view what);

} // namespace quillery::ui::control
