#include "testing/ui_app.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace quillery::testing {

namespace {
using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

std::vector<std::uint8_t> base64_decode(const std::string& s) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        const int v = val(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}
} // namespace

std::string application_path() {
    if (const char* app = std::getenv("QUILLERY_APP"); app && *app) return app;
    std::error_code ec;
    const auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "quillery";
    if (!ec && std::filesystem::exists(beside, ec)) return beside.string();
    return {};
}

UiConnection::UiConnection(std::uint16_t port, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    do {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        ::poll(nullptr, 0, 20);
    } while (Clock::now() < end);
}

UiConnection::~UiConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool UiConnection::send_raw(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Json> UiConnection::read_answer(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return Json::parse(line, nullptr, false);
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms_left(end)) <= 0) return std::nullopt;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

bool UiConnection::closed_by_server(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms_left(end)) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
    }
}

std::optional<Json> UiConnection::request(const std::string& method, const Json& params,
                                          std::chrono::milliseconds deadline) {
    Json r = {{"jsonrpc", "2.0"}, {"id", next_id_++}, {"method", method}};
    if (!params.is_null()) r["params"] = params;
    if (!send_raw(r.dump() + "\n")) return std::nullopt;
    return read_answer(deadline);
}

UiApp::UiApp(Options options) {
    const std::string app = application_path();
    if (app.empty()) {
        failure_ = "the application is not built (QUILLERY_APP unset, no quillery beside the test)";
        return;
    }
    const auto home = dir_.path() / "home";
    const auto data = options.data_dir.value_or(dir_.path() / "data");
    const auto run = options.runtime_dir.value_or(dir_.path() / "run");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    const auto control = dir_.path() / "control.json";
    const auto log = dir_.path() / "app.log";

    std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 1280x900x24 -nolisten tcp",
                                     app, "--control", control.string()};
    for (const auto& a : options.args) argv.push_back(a);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ::setenv("QUILLERY_LOG", "warn,quillery*=info", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // The system's OpenGL and D-Bus libraries keep allocations until exit
        // (and unload before the leak report can name them); the program's own
        // code is leak-checked by its unit tests.
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":").append("detect_leaks=0").c_str(), 1);
        for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    pid_ = pid;
    // The control file appears once the window is up.
    const auto end = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < end) {
        if (auto st = wait_exit(std::chrono::milliseconds(0)); st) {
            failure_ = "the application ended with status " + std::to_string(*st) + ": " + this->log();
            return;
        }
        std::error_code ec;
        if (std::filesystem::exists(control, ec)) {
            const Json info = Json::parse(read_file(control), nullptr, false);
            if (info.is_object()) {
                port_ = info.value("port", 0);
                token_ = info.value("token", std::string());
                break;
            }
        }
        ::poll(nullptr, 0, 20);
    }
    if (port_ == 0) {
        failure_ = "no control file within 90 s: " + this->log();
        return;
    }
    conn_ = std::make_unique<UiConnection>(port_, std::chrono::seconds(10));
    auto answer = conn_->request("auth", {{"token", token_}});
    if (!answer || !answer->contains("result")) {
        failure_ = "authentication failed";
        return;
    }
    // Files named on the command line open on a worker after the window is up;
    // a test starts once they have arrived (as a tab, a password prompt or a
    // notice), so that its first commands find the document there.
    const bool names_file = std::any_of(options.args.begin(), options.args.end(), [](const std::string& a) {
        std::error_code ec;
        return !a.starts_with("-") && std::filesystem::is_regular_file(a, ec);
    });
    if (names_file)
        wait_state(
            [](const Json& s) {
                const Json& pending = s["pending_opens"];
                const bool settled = !pending.is_array() || pending.empty();
                return settled && ((s["documents"].is_array() && !s["documents"].empty()) ||
                                   s["password_prompt"] == true || !s["notice"].is_null());
            },
            std::chrono::seconds(30));
}

UiApp::~UiApp() {
    conn_.reset();
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGTERM);
        if (!wait_exit(std::chrono::seconds(10))) {
            ::kill(-pid_, SIGKILL);
            wait_exit(std::chrono::seconds(10));
        }
    }
}

std::string UiApp::log() const {
    std::ifstream in(dir_.path() / "app.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Json UiApp::call(const std::string& method, const Json& params) {
    if (!conn_) return Json{{"error", {{"message", "not connected"}}}};
    auto answer = conn_->request(method, params);
    // A field a test focuses may belong to a dialog that the frame after the
    // command draws: ask again (each answer follows a frame) for a while.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (method == "ui.focus" && answer && !answer->contains("result") &&
           std::chrono::steady_clock::now() < end)
        answer = conn_->request(method, params);
    if (!answer) return Json{{"error", {{"message", "no answer"}}}};
    if (answer->contains("result")) return (*answer)["result"];
    return Json{{"error", (*answer)["error"]}};
}

std::string UiApp::error_of(const std::string& method, const Json& params) {
    Json r = call(method, params);
    if (r.is_object() && r.contains("error")) return r["error"].value("message", std::string("?"));
    return "";
}

std::optional<int> UiApp::quit() {
    call("ui.quit", Json::object());
    return wait_exit(std::chrono::seconds(30));
}

std::optional<int> UiApp::wait_exit(std::chrono::milliseconds deadline) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto end = Clock::now() + deadline;
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (Clock::now() >= end) return std::nullopt;
        ::poll(nullptr, 0, 10);
    }
}

namespace {
std::optional<Png> decode_png(const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Png out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
    return out;
}
} // namespace

std::optional<Png> decode_screenshot(const Json& answer) {
    if (!answer.is_object() || !answer.contains("png_base64")) return std::nullopt;
    return decode_png(base64_decode(answer["png_base64"].get<std::string>()));
}

std::optional<Png> read_png(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    return decode_png(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace quillery::testing
