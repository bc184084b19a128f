#include "ui/doc_area/file_watch.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace quillery::ui::file_watch {

namespace {

Stamp stamp_of(const struct stat& st) {
    Stamp s;
    s.device = static_cast<std::int64_t>(st.st_dev);
    s.inode = st.st_ino;
    s.changed_sec = st.st_ctim.tv_sec;
    s.changed_nsec = st.st_ctim.tv_nsec;
    s.len = static_cast<std::uint64_t>(st.st_size);
    s.modified = std::pair{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                           static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    return s;
}

// A file descriptor closed on every path.
struct Fd {
    int fd = -1;
    explicit Fd(int f)
        : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

std::optional<Stamp> stamp_of_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stamp_of(st);
}

// Reads exactly n bytes at the current offset; false on error or short read.
bool read_exact(int fd, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, out, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

enum class Read { Changed, Baseline, Retry };

// Confirms a settled change: the file must still have `current` and end like
// a complete PDF file.
Read read_whole_pdf(const std::string& path, const Stamp& current, base::SharedBuffer& out) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return Read::Retry;
    const auto handle = stamp_of_fd(f.fd);
    if (!handle || !(*handle == current)) return Read::Retry;
    const std::uint64_t size = handle->len;
    const std::size_t tail_len = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1024));
    std::vector<std::uint8_t> tail(tail_len);
    if (::lseek(f.fd, -static_cast<off_t>(tail_len), SEEK_END) < 0 ||
        !read_exact(f.fd, tail.data(), tail_len))
        return Read::Retry;
    const std::string_view t(reinterpret_cast<const char*>(tail.data()), tail.size());
    if (t.find("%%EOF") == std::string_view::npos) return Read::Baseline;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return Read::Baseline;
    } catch (const std::length_error&) {
        return Read::Baseline;
    }
    if (::lseek(f.fd, 0, SEEK_SET) != 0 || !read_exact(f.fd, bytes.data(), bytes.size()))
        return Read::Retry;
    std::uint8_t extra = 0;
    if (::read(f.fd, &extra, 1) != 0) return Read::Retry;
    const auto again = Stamp::at(path);
    if (!again || !(*again == *handle)) return Read::Retry;
    out = base::share(std::move(bytes));
    return Read::Changed;
}

} // namespace

std::optional<Stamp> Stamp::at(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stamp_of(st);
}

void Watcher::set(const std::vector<Watched>& list) {
    std::vector<Entry> next;
    next.reserve(list.size());
    for (const Watched& w : list) {
        const auto old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.doc == w.doc && e.path == w.path;
        });
        Entry e;
        e.path = w.path;
        e.doc = w.doc;
        e.generation = w.generation;
        if (old != entries_.end()) {
            e.known = w.stamp ? w.stamp : old->known;
            e.pending = old->pending;
        } else {
            e.known = w.stamp;
        }
        next.push_back(std::move(e));
    }
    entries_ = std::move(next);
}

Watcher::Tick Watcher::tick() {
    Tick out;
    for (Entry& e : entries_) {
        const auto current = Stamp::at(e.path);
        if (!current) {
            e.pending.reset();
            continue;
        }
        if (!e.known) e.known = current;
        if (*current == *e.known) {
            e.pending.reset();
            continue;
        }
        if (!e.pending || !(*e.pending == *current)) {
            e.pending = current;
            out.unsettled = true;
            continue;
        }
        e.pending.reset();
        base::SharedBuffer bytes;
        switch (read_whole_pdf(e.path, *current, bytes)) {
        case Read::Retry: out.unsettled = true; break;
        case Read::Baseline: e.known = current; break;
        case Read::Changed:
            e.known = current;
            out.changed.push_back({e.path, *current, std::move(bytes), e.doc, e.generation});
            break;
        }
    }
    return out;
}

FileWatch::~FileWatch() {
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->cv.notify_all();
    }
}

void FileWatch::known_as(DocKey doc, std::optional<Stamp> stamp) {
    if (stamp) {
        handled[doc] = *stamp;
        known[doc] = *stamp;
    }
    ++generation[doc];
}

bool FileWatch::disk_differs(DocKey doc, const std::filesystem::path& path,
                             std::optional<base::ByteSpan> document_bytes) const {
    const auto current = Stamp::at(path);
    const auto it = known.find(doc);
    if (it == known.end() || !current) return false;
    const Stamp& k = it->second;
    if (*current == k) return false;
    if (current->len != k.len || current->modified != k.modified || current->device != k.device ||
        current->inode != k.inode)
        return true;
    // Only the change time moved: compare the contents.
    if (!document_bytes) return true;
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return true;
    const auto handle = stamp_of_fd(f.fd);
    if (!handle || !(*handle == *current)) return true;
    const base::ByteSpan doc_bytes = *document_bytes;
    std::vector<std::uint8_t> chunk(8192);
    std::size_t offset = 0;
    while (offset < doc_bytes.size()) {
        const std::size_t want = std::min(chunk.size(), doc_bytes.size() - offset);
        if (!read_exact(f.fd, chunk.data(), want) ||
            std::memcmp(chunk.data(), doc_bytes.data() + offset, want) != 0)
            return true;
        offset += want;
    }
    std::uint8_t extra = 0;
    if (::read(f.fd, &extra, 1) != 0) return true;
    const auto after = stamp_of_fd(f.fd);
    if (!after || !(*after == *current)) return true;
    const auto again = Stamp::at(path);
    return !again || !(*again == *current);
}

Watched FileWatch::watched(DocKey doc, const std::string& path) const {
    Watched w;
    w.path = path;
    if (const auto it = handled.find(doc); it != handled.end()) w.stamp = it->second;
    w.doc = doc;
    if (const auto it = generation.find(doc); it != generation.end()) w.generation = it->second;
    return w;
}

void FileWatch::send(const std::vector<Watched>& list, const std::vector<DocKey>& open) {
    if (sent_any_ && list == last_sent_) return;
    auto gone = [&](const auto& entry) {
        return std::find(open.begin(), open.end(), entry.first) == open.end();
    };
    std::erase_if(handled, gone);
    std::erase_if(known, gone);
    std::erase_if(generation, gone);
    if (!shared_) {
        if (list.empty()) {
            last_sent_ = list;
            sent_any_ = true;
            return;
        }
        shared_ = std::make_shared<Shared>();
        shared_->lists.push_back(list);
        std::thread(run, shared_, wake_).detach();
    } else {
        std::lock_guard lock(shared_->mutex);
        shared_->lists.push_back(list);
        shared_->cv.notify_all();
    }
    last_sent_ = list;
    sent_any_ = true;
}

std::vector<Changed> FileWatch::take_reports() {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->reports, {});
}

void FileWatch::run(std::shared_ptr<Shared> shared, std::function<void()> wake) {
    pthread_setname_np(pthread_self(), "quillery-watch");
    Watcher watcher;
    std::optional<std::chrono::milliseconds> period;
    for (;;) {
        std::vector<std::vector<Watched>> lists;
        {
            std::unique_lock lock(shared->mutex);
            if (!period)
                shared->cv.wait(lock, [&] { return shared->stop || !shared->lists.empty(); });
            else
                shared->cv.wait_for(lock, *period,
                                    [&] { return shared->stop || !shared->lists.empty(); });
            if (shared->stop) return;
            while (!shared->lists.empty()) {
                lists.push_back(std::move(shared->lists.front()));
                shared->lists.pop_front();
            }
        }
        for (const auto& l : lists) watcher.set(l);
        if (watcher.entries().empty()) {
            period.reset();
            continue;
        }
        Watcher::Tick t = watcher.tick();
        if (!t.changed.empty()) {
            {
                std::lock_guard lock(shared->mutex);
                for (Changed& c : t.changed) shared->reports.push_back(std::move(c));
            }
            if (wake) wake();
        }
        period = t.unsettled ? UNSETTLED_PERIOD : SETTLED_PERIOD;
    }
}

} // namespace quillery::ui::file_watch
