#include "ui/control_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/private_file.hpp"

namespace quillery::ui::control {

ReplySender::~ReplySender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (!state_->answer) {
        state_->dropped = true;
        state_->ready.notify_all();
    }
}

void ReplySender::send(Answer answer) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (state_->answer || state_->dropped) return;
    state_->answer = std::move(answer);
    state_->ready.notify_all();
}

std::optional<Answer> ReplyReceiver::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, limit, [&] { return state_->answer || state_->dropped; });
    if (!state_->answer) {
        // Any answer given later is dropped without notice.
        state_->dropped = true;
        return std::nullopt;
    }
    return std::move(state_->answer);
}

void RequestChannel::push(ControlRequest request) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
}

std::optional<ControlRequest> RequestChannel::try_pop() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    ControlRequest r = std::move(queue_.front());
    queue_.pop_front();
    return r;
}

void RequestChannel::close_receiver() {
    closed_ = true;
    std::deque<ControlRequest> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(queue_);
    }
    for (auto& r : left) r.reply.send(ErrorText{"the app has closed"});
}

ReplyReceiver ControlClient::send(std::string method, Json params) const {
    auto state = std::make_shared<ReplyState>();
    ReplyReceiver receiver(state);
    ReplySender sender(state);
    if (channel_->receiver_closed()) {
        sender.send(ErrorText{"the app has closed"});
        return receiver;
    }
    channel_->push(ControlRequest{std::move(method), std::move(params), std::move(sender)});
    if (wake_) wake_();
    return receiver;
}

Json rpc_error(const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json rpc_result(const Json& id, const Json& result) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

std::string wire_text(const Json& answer) {
    // Invalid UTF-8 inside an interface text is replaced, never a failure.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<ParsedRequest> parse_request(std::string_view line, std::string* error) {
    Json value;
    try {
        value = Json::parse(line.begin(), line.end());
    } catch (const Json::exception& e) {
        // Not only syntax: a number beyond the double range is refused the
        // same way (as a parse error), never left to end the connection thread.
        if (error) *error = e.what();
        return std::nullopt;
    }
    ParsedRequest r;
    r.params = nullptr;
    if (!value.is_object()) return r;
    if (auto it = value.find("id"); it != value.end()) r.id = *it;
    if (auto it = value.find("method"); it != value.end() && it->is_string())
        r.method = it->get<std::string>();
    if (auto it = value.find("params"); it != value.end()) r.params = *it;
    return r;
}

namespace {

using Clock = std::chrono::steady_clock;

// Requests handed to the interface whose answer is not written yet.
std::atomic<int> g_outstanding{0};

// A place in one of the two bounded counters, given back exactly once.
class Slot {
public:
    Slot() = default;
    static std::optional<Slot> take(std::atomic<unsigned>& counter, unsigned bound) {
        unsigned now = counter.load();
        while (now < bound)
            if (counter.compare_exchange_weak(now, now + 1)) return Slot(&counter);
        return std::nullopt;
    }
    Slot(Slot&& o) noexcept : counter_(std::exchange(o.counter_, nullptr)) {}
    Slot& operator=(Slot&& o) noexcept {
        release();
        counter_ = std::exchange(o.counter_, nullptr);
        return *this;
    }
    ~Slot() { release(); }
    void release() {
        if (counter_) counter_->fetch_sub(1);
        counter_ = nullptr;
    }

private:
    explicit Slot(std::atomic<unsigned>* c) : counter_(c) {}
    std::atomic<unsigned>* counter_ = nullptr;
};

struct Shared {
    ControlClient client;
    std::string token;
    ServeLimits limits;
    std::atomic<unsigned> waiting{0};
    std::atomic<unsigned> closing{0};
};

void set_timeout(int fd, int option, std::chrono::milliseconds t) {
    timeval tv{};
    if (t.count() > 0) {
        tv.tv_sec = static_cast<time_t>(t.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    }
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class ReadStatus { Line, End, TimedOut, Failed, TooLong };

// The read side of one connection: an 8 KiB buffer and an optional deadline.
class Reading {
public:
    explicit Reading(int fd) : fd_(fd) {}
    std::optional<Clock::time_point> deadline;

    // One line without its line feed (and one carriage return before it).
    ReadStatus read_line(std::string& line, std::optional<std::size_t> limit) {
        line.clear();
        for (;;) {
            // Bytes already buffered.
            while (pos_ < len_) {
                const char c = buf_[pos_++];
                if (c == '\n') {
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    return ReadStatus::Line;
                }
                line.push_back(c);
                if (limit && line.size() > *limit) return ReadStatus::TooLong;
            }
            if (eof_) return line.empty() ? ReadStatus::End : ReadStatus::Line;
            const auto r = fill();
            if (r != ReadStatus::Line) return r;
        }
    }

    // Throws away what the peer still sends for at most `linger`.
    void drain(std::chrono::milliseconds linger) {
        const auto end = Clock::now() + linger;
        char scratch[1024];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return;
            set_timeout(fd_, SO_RCVTIMEO, left);
            const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
            if (n <= 0) return;
        }
    }

private:
    ReadStatus fill() {
        for (;;) {
            if (deadline) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) return ReadStatus::TimedOut;
                set_timeout(fd_, SO_RCVTIMEO, left);
            }
            const ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::TimedOut;
                return ReadStatus::Failed;
            }
            if (n == 0) {
                eof_ = true;
            } else {
                pos_ = 0;
                len_ = static_cast<std::size_t>(n);
            }
            return ReadStatus::Line;
        }
    }
    int fd_;
    char buf_[8192];
    std::size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Unicode white space only (the line is valid UTF-8 here).
bool blank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
            ++i;
            continue;
        }
        auto at = [&](std::string_view seq) { return s.substr(i).starts_with(seq); };
        if (at("\xC2\x85") || at("\xC2\xA0")) {
            i += 2;
            continue;
        }
        bool matched = false;
        for (std::string_view seq : {"\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                     "\xE2\x81\x9F", "\xE3\x80\x80"})
            if (at(seq)) {
                i += 3;
                matched = true;
                break;
            }
        if (!matched && at("\xE2\x80") && i + 2 < s.size()) {
            const unsigned char t = static_cast<unsigned char>(s[i + 2]);
            if (t >= 0x80 && t <= 0x8A) {
                i += 3;
                matched = true;
            }
        }
        if (!matched) return false;
    }
    return true;
}

void connection(int fd, Slot waiting, std::shared_ptr<Shared> shared) {
    pthread_setname_np(pthread_self(), "quillery-ctl-c");
    const int rfd = ::dup(fd);
    if (rfd < 0) {
        ::close(fd);
        return;
    }
    Reading reading(rfd);
    reading.deadline = Clock::now() + shared->limits.auth_timeout;
    bool authenticated = false;

    // Final answers before authentication: write, shut down, drain briefly.
    auto closing_path = [&](const Json& answer) {
        waiting.release();
        auto closing = Slot::take(shared->closing, shared->limits.max_closing);
        if (!write_all(fd, wire_text(answer))) return;
        ::shutdown(fd, SHUT_WR);
        if (closing) reading.drain(shared->limits.linger);
    };

    std::string line;
    for (;;) {
        const auto status =
            reading.read_line(line, authenticated ? std::nullopt
                                                  : std::optional(shared->limits.line_limit));
        if (status == ReadStatus::TimedOut || status == ReadStatus::Failed) {
            if (!authenticated && status == ReadStatus::TimedOut) {
                const auto secs = shared->limits.auth_timeout.count();
                const std::string text =
                    secs % 1000 == 0 ? std::to_string(secs / 1000)
                                     : Json(static_cast<double>(secs) / 1000.0).dump();
                closing_path(rpc_error(nullptr, -32004, "not authenticated within " + text + " s"));
            }
            break;
        }
        if (status == ReadStatus::End) break;
        if (status == ReadStatus::TooLong) {
            closing_path(rpc_error(nullptr, -32600,
                                   "request line longer than " +
                                       std::to_string(shared->limits.line_limit) +
                                       " bytes before auth"));
            break;
        }
        if (!valid_utf8(line)) break;
        if (blank(line)) continue;
        std::string parse_error;
        auto request = parse_request(line, &parse_error);
        if (!request) {
            const Json answer = rpc_error(nullptr, -32700, "parse error: " + parse_error);
            if (!authenticated) {
                closing_path(answer);
                break;
            }
            if (!write_all(fd, wire_text(answer))) break;
            continue;
        }
        if (!authenticated) {
            bool ok = false;
            if (request->method == "auth" && request->params.is_object()) {
                auto it = request->params.find("token");
                if (it != request->params.end() && it->is_string())
                    ok = platform::equal_constant_time(it->get_ref<const std::string&>(),
                                                       shared->token);
            }
            if (!ok) {
                closing_path(rpc_error(request->id, -32001, "authenticate first: auth {token}"));
                break;
            }
            reading.deadline.reset();
            set_timeout(rfd, SO_RCVTIMEO, std::chrono::milliseconds(0));
            waiting.release();
            authenticated = true;
            if (!write_all(fd, wire_text(rpc_result(request->id, Json{{"ok", true}})))) break;
            continue;
        }
        ++g_outstanding;
        auto receiver = shared->client.send(request->method, std::move(request->params));
        auto answer = receiver.wait_for(shared->limits.answer_timeout);
        struct Done {
            ~Done() { --g_outstanding; }
        } done;
        Json out;
        if (!answer)
            out = rpc_error(request->id, -32002, "the app did not answer within 30 s");
        else if (auto* text = std::get_if<ErrorText>(&*answer))
            out = rpc_error(request->id, -32000, text->text);
        else
            out = rpc_result(request->id, std::get<Json>(*answer));
        if (!write_all(fd, wire_text(out))) break;
    }
    ::close(rfd);
    ::close(fd);
}

void accept_loop(int listener, std::shared_ptr<Shared> shared) {
    pthread_setname_np(pthread_self(), "quillery-control");
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        set_timeout(fd, SO_SNDTIMEO, shared->limits.write_timeout);
        auto slot = Slot::take(shared->waiting, shared->limits.max_waiting);
        if (!slot) {
            write_all(fd, wire_text(rpc_error(
                              nullptr, -32003,
                              "too many connections waiting to authenticate; try again later")));
            ::close(fd);
            continue;
        }
        try {
            std::thread(connection, fd, std::move(*slot), shared).detach();
        } catch (...) {
            ::close(fd);
        }
    }
}

} // namespace

void flush_answers(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (g_outstanding.load() > 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::expected<Served, ServeError> serve(ControlClient client, ServeLimits limits) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(ServeError{std::string("socket: ") + std::strerror(errno)});
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        const std::string e = std::strerror(errno);
        ::close(fd);
        return std::unexpected(ServeError{"cannot listen on 127.0.0.1: " + e});
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    auto token = platform::random_hex(16);
    if (!token) {
        ::close(fd);
        return std::unexpected(ServeError{token.error().text()});
    }
    auto shared = std::make_shared<Shared>(std::move(client), *token, limits);
    try {
        std::thread(accept_loop, fd, shared).detach();
    } catch (const std::exception& e) {
        ::close(fd);
        return std::unexpected(ServeError{std::string("cannot start the control thread: ") + e.what()});
    }
    return Served{*token, ntohs(addr.sin_port)};
}

} // namespace quillery::ui::control
