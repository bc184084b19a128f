#include "platform/launch.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quillery::platform {

PlatformResult<void> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(PlatformError{"nothing to start"});
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0)
        return std::unexpected(
            PlatformError{"cannot start " + argv[0] + ": " + std::strerror(err)});
    // Reaped in the background so that no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return {};
}

PlatformResult<void> open_external(const std::string& target) {
    // "--" is not given: xdg-open takes exactly one argument; a target that
    // starts with "-" is made a path so it cannot be read as an option.
    std::string arg = target;
    if (arg.starts_with("-")) arg = "./" + arg;
    return spawn_detached({"xdg-open", arg});
}

PlatformResult<void> reveal(const std::string& file) {
    if (file.empty()) return std::unexpected(PlatformError{"this document has no file yet"});
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    return open_external(folder.empty() ? std::string(".") : folder.string());
}

} // namespace quillery::platform
