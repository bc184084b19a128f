#include "base/atomic_file.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quillery::base {

namespace {

namespace fs = std::filesystem;

FileError system_error(int code, std::string_view what) {
    return FileError{code, what.empty() ? std::string(std::strerror(code))
                                        : fmt::format("{}: {}", what, std::strerror(code))};
}

// The file name part of the temporary name: the target's last component cut
// to at most 128 bytes without splitting a UTF-8 sequence.
std::string name_part(const fs::path& target) {
    std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") return "save";
    if (name.size() > 128) {
        std::size_t cut = 128;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

fs::path folder_of(const fs::path& target) {
    const fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

std::uint64_t random_key() {
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }()};
    return engine();
}

int retrying(const auto& call) {
    int r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

// Copies the extended attributes of `from` onto the open file `fd`. A file
// system without extended attributes has nothing to copy.
Result<void, FileError> copy_xattrs(const fs::path& from, int fd) {
    const auto fail = [](int code) {
        return std::unexpected(
            system_error(code, "could not preserve the file's extended attributes; save a copy "
                               "with Save As"));
    };
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0) return (errno == ENOTSUP) ? Result<void, FileError>{} : fail(errno);
    if (size == 0) return {};
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return fail(errno);
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) return fail(errno);
        std::vector<char> value(static_cast<std::size_t>(length));
        length = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (length < 0) return fail(errno);
        if (::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0)
            return fail(errno);
    }
    return {};
}

// A temporary file that is removed unless it was published.
class Temporary final : public FileSink {
public:
    Temporary(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() override {
        if (fd_ >= 0) ::close(fd_);
        if (!published_) ::unlink(path_.c_str());
    }

    using FileSink::write;

    Result<void, FileError> write(ByteSpan bytes) override {
        // Pieces of at most INT_MAX bytes, so that very large files need
        // nothing special.
        while (!bytes.empty()) {
            const std::size_t piece = std::min<std::size_t>(bytes.size(), INT_MAX);
            const ssize_t n = ::write(fd_, bytes.data(), piece);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(system_error(errno, ""));
            }
            if (n == 0) return std::unexpected(FileError{EIO, "failed to write whole buffer"});
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }

    Result<void, FileError> publish(const fs::path& target, const fs::path& folder) {
        if (retrying([&] { return ::fsync(fd_); }) != 0)
            return std::unexpected(system_error(errno, ""));
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) return std::unexpected(system_error(errno, ""));
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return std::unexpected(system_error(errno, ""));
        published_ = true;
        // The rename is durable once the folder is flushed. The new file is in
        // place already, so a folder that cannot be flushed (some file systems
        // refuse fsync on folders) does not turn the write into a failure.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            retrying([&] { return ::fsync(dir); });
            ::close(dir);
        }
        return {};
    }

private:
    int fd_;
    fs::path path_;
    bool published_ = false;
};

} // namespace

std::string temporary_name_for(const fs::path& target, std::uint64_t key) {
    return fmt::format(".{}.quillery-{:016x}.tmp", name_part(target), key);
}

Result<void, FileError>
write_atomically(const fs::path& path,
                 const std::function<Result<void, FileError>(FileSink&)>& produce) {
    // Saving through a symbolic link replaces the file it points to and keeps
    // the link.
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) target = resolved;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISREG(existing.st_mode) &&
        (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return std::unexpected(FileError{EACCES, "the file is read-only; save a copy with Save As"});
    if (exists && S_ISDIR(existing.st_mode))
        return std::unexpected(system_error(EISDIR, target.string()));

    const fs::path folder = folder_of(target);
    int fd = -1;
    fs::path temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder / temporary_name_for(target, random_key());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exists ? 0600 : 0666);
        if (fd >= 0) break;
        if (errno == EEXIST) continue;
        if (errno == EACCES) {
            struct stat taken {};
            if (::lstat(temporary.c_str(), &taken) == 0) continue;
            errno = EACCES;
        }
        return std::unexpected(system_error(errno, ""));
    }
    if (fd < 0)
        return std::unexpected(FileError{EEXIST, "every temporary file name tried is taken"});
    Temporary file(fd, temporary);

    if (exists) {
        // The new file takes the old one's group and mode. When the group
        // cannot be given, the group and others lose their access rather
        // than gaining it on a group they did not have.
        mode_t mode = existing.st_mode & 07777;
        struct stat made {};
        if (::fstat(fd, &made) == 0 && made.st_gid != existing.st_gid &&
            ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0)
            mode &= ~mode_t{077};
        retrying([&] { return ::fchmod(fd, mode); });
    }

    QTRY_VOID(produce(file));
    if (exists && S_ISREG(existing.st_mode)) QTRY_VOID(copy_xattrs(target, fd));
    return file.publish(target, folder);
}

Result<void, FileError> write_atomically(const fs::path& target, ByteSpan bytes) {
    return write_atomically(target, [bytes](FileSink& sink) { return sink.write(bytes); });
}

} // namespace quillery::base
