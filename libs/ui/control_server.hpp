// The control channel's server: a loopback TCP listener that reads
// newline-delimited JSON-RPC 2.0 requests, checks the token first, and hands
// each request to the interface thread, which answers it in its frame loop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace quillery::ui::control {

// Objects keep their keys in ascending byte order, as the wire format wants.
using Json = nlohmann::json;

// What travels back from the interface: a result or an error text.
struct ErrorText {
    std::string text;
};
using Answer = std::variant<Json, ErrorText>;

// One answer's channel. The sending end answers once; dropping it without an
// answer tells the waiting connection that none will come.
struct ReplyState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Answer> answer;
    bool dropped = false;
};

class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplyState> state) : state_(std::move(state)) {}
    ReplySender(ReplySender&&) = default;
    ReplySender& operator=(ReplySender&&) = default;
    ~ReplySender();
    // Answers once; later calls and calls after the waiter left do nothing.
    void send(Answer answer);

private:
    std::shared_ptr<ReplyState> state_;
};

class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<ReplyState> state) : state_(std::move(state)) {}
    // The answer, or nothing when none came in time or the sender was dropped.
    std::optional<Answer> wait_for(std::chrono::milliseconds limit);

private:
    std::shared_ptr<ReplyState> state_;
};

struct ControlRequest {
    std::string method;
    Json params;
    ReplySender reply;
};

// The request channel: many senders, one receiver, never blocks a sender.
class RequestChannel {
public:
    void push(ControlRequest request);
    std::optional<ControlRequest> try_pop();
    void close_receiver();
    bool receiver_closed() const { return closed_.load(); }

private:
    std::mutex mutex_;
    std::deque<ControlRequest> queue_;
    std::atomic<bool> closed_{false};
};

// The server's handle on the interface: the request channel and a way to ask
// the window for a new frame (safe from any thread).
class ControlClient {
public:
    ControlClient(std::shared_ptr<RequestChannel> channel, std::function<void()> wake)
        : channel_(std::move(channel)), wake_(std::move(wake)) {}
    ReplyReceiver send(std::string method, Json params) const;

private:
    std::shared_ptr<RequestChannel> channel_;
    std::function<void()> wake_;
};

struct ServeLimits {
    unsigned max_waiting = 8;
    unsigned max_closing = 8;
    std::chrono::milliseconds auth_timeout{10'000};
    std::chrono::milliseconds write_timeout{30'000};
    std::chrono::milliseconds linger{1'000};
    std::chrono::milliseconds answer_timeout{30'000};
    std::size_t line_limit = 4096;
};

struct Served {
    std::string token;
    std::uint16_t port = 0;
};

struct ServeError {
    std::string message;
    std::string text() const { return message; }
};

// Binds 127.0.0.1 on a port the system picks, makes the token and starts the
// accept thread (never stopped: it ends with the process).
std::expected<Served, ServeError> serve(ControlClient client, ServeLimits limits = {});

// Waits (at most `limit`) until every answer the interface gave has been
// written, so that the answer to "ui.quit" reaches the script before exit.
void flush_answers(std::chrono::milliseconds limit);

// The error object {"error":{"code","message"},"id","jsonrpc":"2.0"}.
Json rpc_error(const Json& id, int code, const std::string& message);
// The success object {"id","jsonrpc":"2.0","result"}.
Json rpc_result(const Json& id, const Json& result);
// Compact text with keys in ascending byte order and one line feed.
std::string wire_text(const Json& answer);

// The parts of one request line as the wire format takes them: a request
// that is JSON but not an object has no method, null params and a null id.
struct ParsedRequest {
    Json id;
    std::string method;
    Json params;
};
// nullopt with `error` set when the line is not JSON.
std::optional<ParsedRequest> parse_request(std::string_view line, std::string* error);

} // namespace quillery::ui::control
