// The single running instance: the first start listens on a Unix socket in
// the runtime folder; a later start hands its files to it and ends. Only
// connections from the same user are heard (the peer's credentials are read
// from the socket, not trusted from the message).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/private_file.hpp"

namespace quillery::platform {

class InstanceServer {
public:
    using Receiver = std::function<void(std::vector<std::string> files)>;
    ~InstanceServer();
    // Listens on `socket_path` (its folder is created with mode 0700 and must
    // belong to this user). A stale socket from a crashed run is replaced.
    static PlatformResult<std::unique_ptr<InstanceServer>> listen(std::filesystem::path socket_path,
                                                                  Receiver receiver);
    const std::filesystem::path& path() const { return path_; }

private:
    InstanceServer() = default;
    void run();
    std::filesystem::path path_;
    Receiver receiver_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::unique_ptr<struct InstanceThread> thread_;
};

// The socket path for this user's session.
std::optional<std::filesystem::path> instance_socket_path();

// Hands `files` to the running instance. Success means it took them; an
// error means none answered (the caller then becomes the instance).
PlatformResult<void> hand_off(const std::filesystem::path& socket_path,
                              const std::vector<std::string>& files);

// Upper bound on one hand-off message, and on the paths it carries.
inline constexpr std::size_t kHandOffLimit = 1u << 20;

} // namespace quillery::platform
