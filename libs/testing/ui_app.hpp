// The running application under a virtual X server, driven through its
// control channel: start it, send requests, read answers with deadlines.
//
//   UiApp app({.args = {file}});
//   auto state = app.call("ui.state");
//   app.call("ui.click", {{"label", "Open…"}});
//   app.quit();
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/tools.hpp"

namespace quillery::testing {

using Json = nlohmann::json;

// The application to start: $QUILLERY_APP, else quillery beside the test
// program; empty when neither exists.
std::string application_path();

// One JSON-RPC connection to the control channel.
class UiConnection {
public:
    UiConnection(std::uint16_t port, std::chrono::milliseconds deadline);
    ~UiConnection();
    UiConnection(const UiConnection&) = delete;
    UiConnection& operator=(const UiConnection&) = delete;
    bool connected() const { return fd_ >= 0; }
    // Writes raw bytes (a line, or part of one).
    bool send_raw(std::string_view bytes);
    // The next answer line, parsed; nothing when the deadline passed or the
    // connection closed.
    std::optional<Json> read_answer(std::chrono::milliseconds deadline);
    // True when the server closed the connection within the deadline.
    bool closed_by_server(std::chrono::milliseconds deadline);
    // Sends a request and returns its whole answer object.
    std::optional<Json> request(const std::string& method, const Json& params,
                                std::chrono::milliseconds deadline = std::chrono::seconds(60));

private:
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t next_id_ = 1;
};

class UiApp {
public:
    struct Options {
        std::vector<std::string> args{};
        std::map<std::string, std::string> env{};
        // A shared runtime folder (for the single-instance tests); default: private.
        std::optional<std::filesystem::path> runtime_dir{};
        std::optional<std::filesystem::path> data_dir{};
    };
    explicit UiApp(Options options);
    ~UiApp();

    bool started() const { return conn_ && conn_->connected(); }
    const std::string& failure() const { return failure_; }
    // The result of a request; on an error answer, the error object under "error".
    Json call(const std::string& method, const Json& params = nullptr);
    // The error message of a request that is expected to fail ("" when it succeeded).
    std::string error_of(const std::string& method, const Json& params = nullptr);
    // Repeats ui.state until `pred` holds or the deadline passes.
    template <class P>
    std::optional<Json> wait_state(P&& pred, std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            Json s = call("ui.state");
            if (pred(s)) return s;
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
        }
    }
    // Asks to quit and waits for the process to end; its exit status.
    std::optional<int> quit();
    std::optional<int> wait_exit(std::chrono::milliseconds deadline);
    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    std::string log() const;

private:
    TempDir dir_;
    int pid_ = -1;
    std::uint16_t port_ = 0;
    std::string token_;
    std::unique_ptr<UiConnection> conn_;
    std::string failure_;
    std::optional<int> status_;
};

// A decoded PNG (RGBA, 8 bits) from a screenshot answer.
struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
std::optional<Png> decode_screenshot(const Json& answer);
// A PNG file, decoded the same way.
std::optional<Png> read_png(const std::filesystem::path& path);

} // namespace quillery::testing
