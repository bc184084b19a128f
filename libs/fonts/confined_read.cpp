#include "fonts/confined_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fonts/utf.hpp"

namespace quillery::fonts::installed {
namespace {

std::string os_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd) {}
    Fd(Fd&& o) noexcept
        : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

bool control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Rules 1 and 2 of a manifest path; the segments when they hold.
std::optional<std::vector<std::string_view>> segments(std::string_view relative) {
    if (relative.empty() || relative.size() > MAX_PACK_PATH) return std::nullopt;
    bool bad = false;
    utf::for_each(relative, [&](char32_t c) {
        if (c == ':' || c == '\\' || control(c)) bad = true;
    });
    if (bad) return std::nullopt;
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view seg = relative.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
        out.push_back(seg);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// Where a descriptor really is, as the kernel resolves it.
FontResult<std::filesystem::path> resolved(int fd) {
    std::error_code ec;
    auto path = std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
    if (ec) return std::unexpected(FontError(ec.message()));
    return path;
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
    auto p = path.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
        if (d->empty()) continue; // a trailing separator of the directory
        if (p == path.end() || *p != *d) return false;
    }
    return true;
}

struct Walked {
    Fd parent; // the directory holding the file (a path descriptor)
    Fd target; // the file itself (a path descriptor)
    std::string_view last;
    struct stat st {};
    std::filesystem::path canonical;
};

FontResult<Walked> walk(const PackDir& pack, std::string_view relative) {
    const auto segs = segments(relative);
    if (!segs)
        return std::unexpected(
            FontError("manifest path must be a normal relative path inside its pack"));
    Walked w;
    w.parent = Fd(::fcntl(pack.fd(), F_DUPFD_CLOEXEC, 0));
    if (w.parent.get() < 0)
        return std::unexpected(FontError(fmt::format("{}: {}", relative, os_text(errno))));
    for (std::size_t i = 0; i < segs->size(); ++i) {
        const std::string name((*segs)[i]);
        Fd fd(::openat(w.parent.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0)
            return std::unexpected(FontError(fmt::format("{}: {}", relative, os_text(errno))));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return std::unexpected(FontError(fmt::format("{}: {}", relative, os_text(errno))));
        if (S_ISLNK(st.st_mode))
            return std::unexpected(
                FontError(fmt::format("{}: links and reparse points are not allowed", relative)));
        if (i + 1 < segs->size()) {
            w.parent = std::move(fd);
        } else {
            w.target = std::move(fd);
            w.st = st;
            w.last = (*segs)[i];
        }
    }
    auto where = resolved(w.target.get());
    if (!where) return std::unexpected(where.error());
    if (!inside(*where, pack.path()))
        return std::unexpected(FontError("manifest path escapes its pack"));
    w.canonical = std::move(*where);
    return w;
}

} // namespace

FontResult<PackDir> PackDir::open(const std::filesystem::path& canonical) {
    const int fd = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(FontError(os_text(errno)));
    return PackDir(fd, canonical);
}

PackDir::PackDir(PackDir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , path_(std::move(other.path_)) {}

PackDir& PackDir::operator=(PackDir&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PackDir::~PackDir() {
    if (fd_ >= 0) ::close(fd_);
}

FontResult<std::filesystem::path> confined(const PackDir& pack, std::string_view relative) {
    auto w = walk(pack, relative);
    if (!w) return std::unexpected(w.error());
    return std::move(w->canonical);
}

FontResult<BoundedFile> read_bounded(const PackDir& pack, std::string_view relative,
                                     std::uint64_t limit, std::uint64_t& budget) {
    auto w = walk(pack, relative);
    if (!w) return std::unexpected(w.error());
    const auto refused = [&] {
        return std::unexpected(FontError(
            fmt::format("{}: file is empty, not regular or exceeds its size budget", relative)));
    };
    const auto changed = [&] {
        return std::unexpected(FontError(
            fmt::format("{}: file changed while being validated or exceeds its budget", relative)));
    };
    // Only a regular file is opened for reading: opening a FIFO or a device
    // could block or act on the device.
    if (!S_ISREG(w->st.st_mode)) return refused();
    const std::string last(w->last);
    Fd file(
        ::openat(w->parent.get(), last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(FontError(fmt::format("{}: {}", relative, os_text(errno))));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(FontError(os_text(errno)));
    if (st.st_dev != w->st.st_dev || st.st_ino != w->st.st_ino) return changed();
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || size > limit || size > budget) return refused();

    const std::uint64_t cap = std::min(limit, budget);
    BoundedFile out;
    out.bytes.resize(static_cast<std::size_t>(size) + 1);
    std::uint64_t got = 0;
    int read_error = 0;
    // Never more than one byte past the cap, whatever the file claims.
    while (got <= cap) {
        if (got == out.bytes.size())
            out.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap + 1, got * 2)));
        const ssize_t n = ::read(file.get(), out.bytes.data() + got, out.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            read_error = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    file.reset();
    budget -= std::min(budget, got);
    if (read_error != 0) return std::unexpected(FontError(os_text(read_error)));
    if (got != size || got > cap) return changed();
    out.bytes.resize(static_cast<std::size_t>(got));

    auto again = walk(pack, relative);
    if (!again) return std::unexpected(again.error());
    if (again->canonical != w->canonical || again->st.st_ino != st.st_ino ||
        again->st.st_dev != st.st_dev)
        return changed();
    out.path = std::move(w->canonical);
    return out;
}

} // namespace quillery::fonts::installed
