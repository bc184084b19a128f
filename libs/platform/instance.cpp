#include "platform/instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.hpp"
#include "platform/paths.hpp"

namespace quillery::platform {

struct InstanceThread {
    std::thread thread;
};

namespace {
constexpr std::string_view kTarget = "quillery::platform";

PlatformError error_of(std::string what) {
    return {std::move(what) + ": " + std::strerror(errno)};
}

bool make_address(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// Reads the whole message of one peer, with a deadline so that a peer that
// never writes cannot hold the instance.
std::optional<std::string> read_all(int fd) {
    std::string data;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 2000);
        if (r <= 0) return std::nullopt;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        data.append(buf, static_cast<std::size_t>(n));
        if (data.size() > kHandOffLimit) return std::nullopt;
    }
}
} // namespace

std::optional<std::filesystem::path> instance_socket_path() {
    auto dir = runtime_dir();
    if (!dir) return std::nullopt;
    return *dir / "quillery" / "instance.sock";
}

PlatformResult<std::unique_ptr<InstanceServer>> InstanceServer::listen(
    std::filesystem::path socket_path, Receiver receiver) {
    const auto folder = socket_path.parent_path();
    ::mkdir(folder.parent_path().c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(error_of("cannot create " + folder.string()));
    // The folder and the one holding it must be this user's own: in a shared
    // temporary folder another user could otherwise swap them underneath us.
    struct stat st{};
    struct stat parent{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0 || ::lstat(folder.parent_path().c_str(), &parent) != 0 ||
        !S_ISDIR(parent.st_mode) || parent.st_uid != ::getuid())
        return std::unexpected(
            PlatformError{folder.string() + " is not a private folder of this user"});
    sockaddr_un addr;
    if (!make_address(socket_path, addr))
        return std::unexpected(PlatformError{socket_path.string() + ": path too long"});
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(error_of("socket"));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE) {
            ::close(fd);
            return std::unexpected(error_of("cannot listen on " + socket_path.string()));
        }
        // A socket of a run that ended without removing it is replaced; one
        // that answers belongs to a running window and is left alone.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            ::close(fd);
            return std::unexpected(PlatformError{"another window listens on " + socket_path.string()});
        }
        ::unlink(socket_path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return std::unexpected(error_of("cannot listen on " + socket_path.string()));
        }
    }
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        return std::unexpected(error_of("listen"));
    }
    std::unique_ptr<InstanceServer> server(new InstanceServer());
    server->path_ = std::move(socket_path);
    server->receiver_ = std::move(receiver);
    server->fd_ = fd;
    if (::pipe2(server->wake_, O_CLOEXEC) != 0) return std::unexpected(error_of("pipe"));
    server->thread_ = std::make_unique<InstanceThread>();
    server->thread_->thread = std::thread([s = server.get()] { s->run(); });
    return server;
}

InstanceServer::~InstanceServer() {
    if (thread_) {
        const char c = 0;
        [[maybe_unused]] auto ignored = ::write(wake_[1], &c, 1);
        thread_->thread.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    for (int f : wake_)
        if (f >= 0) ::close(f);
}

void InstanceServer::run() {
    pthread_setname_np(pthread_self(), "quillery-inst");
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            base::log::warn(kTarget, "refused a hand-off from another user");
            ::close(c);
            continue;
        }
        auto message = read_all(c);
        std::vector<std::string> files;
        bool ok = false;
        if (message) {
            auto json = nlohmann::json::parse(*message, nullptr, false);
            if (json.is_object() && json.contains("files") && json["files"].is_array()) {
                ok = true;
                for (const auto& f : json["files"])
                    if (f.is_string()) files.push_back(f.get<std::string>());
            }
        }
        const char* answer = ok ? "ok\n" : "bad\n";
        [[maybe_unused]] auto ignored = ::send(c, answer, std::strlen(answer), MSG_NOSIGNAL);
        ::close(c);
        if (ok) receiver_(std::move(files));
    }
}

PlatformResult<void> hand_off(const std::filesystem::path& socket_path,
                              const std::vector<std::string>& files) {
    sockaddr_un addr;
    if (!make_address(socket_path, addr))
        return std::unexpected(PlatformError{socket_path.string() + ": path too long"});
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(error_of("socket"));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        auto e = error_of("no running instance at " + socket_path.string());
        ::close(fd);
        return std::unexpected(e);
    }
    // The listener must be this user's too: files are not handed to a stranger.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(fd);
        return std::unexpected(PlatformError{"the running instance belongs to another user"});
    }
    const std::string message = nlohmann::json{{"files", files}}.dump();
    std::size_t done = 0;
    while (done < message.size()) {
        const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto e = error_of("hand-off");
            ::close(fd);
            return std::unexpected(e);
        }
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    auto answer = read_all(fd);
    ::close(fd);
    if (!answer || !answer->starts_with("ok"))
        return std::unexpected(PlatformError{"the running instance did not take the files"});
    return {};
}

} // namespace quillery::platform
