// Noticing when another program changes the file behind an open document.
//
// A Stamp is a regular file's identity and change marks. The watcher polls
// the stamps of the open documents' files, waits until a changed file has
// held still for one cycle, checks that it ends like a complete PDF file and
// reads it whole; the logic pass then reloads the document or raises the
// file-changed notice. At save time `FileWatch::disk_differs` tells whether
// someone else changed the file since the application last read or wrote it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.hpp"

namespace quillery::ui::file_watch {

using DocKey = std::uint64_t; // the engine's document id value

struct Stamp {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_sec = 0;
    std::int64_t changed_nsec = 0;
    std::uint64_t len = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> modified;

    // Following links; none unless a regular file.
    static std::optional<Stamp> at(const std::filesystem::path& path);
    bool operator==(const Stamp&) const = default;
};

struct Watched {
    std::string path;
    std::optional<Stamp> stamp;
    DocKey doc = 0;
    std::uint64_t generation = 0;
    bool operator==(const Watched&) const = default;
};

struct Changed {
    std::string path;
    Stamp stamp;
    base::SharedBuffer bytes;
    DocKey doc = 0;
    std::uint64_t generation = 0;
};

// The polling side, owned by the watcher thread (tested directly).
class Watcher {
public:
    struct Entry {
        std::string path;
        std::optional<Stamp> known;
        std::optional<Stamp> pending;
        DocKey doc = 0;
        std::uint64_t generation = 0;
    };
    void set(const std::vector<Watched>& list);
    struct Tick {
        std::vector<Changed> changed;
        bool unsettled = false;
    };
    Tick tick();
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Polling periods.
inline constexpr std::chrono::milliseconds SETTLED_PERIOD{250};
inline constexpr std::chrono::milliseconds UNSETTLED_PERIOD{40};

// The application's side: stamps it read or wrote, and the thread.
class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    std::optional<DocKey> reload_request;
    std::map<DocKey, Stamp> handled;
    std::map<DocKey, Stamp> known;
    std::map<DocKey, std::uint64_t> generation;

    // The application itself just read or wrote the document's file.
    void known_as(DocKey doc, std::optional<Stamp> stamp);
    // Whether someone else changed the file since (see the algorithm).
    bool disk_differs(DocKey doc, const std::filesystem::path& path,
                      std::optional<base::ByteSpan> document_bytes) const;
    // The watch entry of an open document.
    Watched watched(DocKey doc, const std::string& path) const;
    // Sends the list to the watcher thread when it differs from the last one
    // (starting the thread on the first non-empty list); drops the stamps of
    // documents no longer listed among `open`.
    void send(const std::vector<Watched>& list, const std::vector<DocKey>& open);
    // The confirmed changes since the last call.
    std::vector<Changed> take_reports();
    // Called on the watcher thread after it appended reports.
    void set_waker(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::vector<Watched>> lists;
        std::vector<Changed> reports;
        bool stop = false;
    };
    static void run(std::shared_ptr<Shared> shared, std::function<void()> wake);

    std::shared_ptr<Shared> shared_;
    std::vector<Watched> last_sent_;
    bool sent_any_ = false;
    std::function<void()> wake_;
};

} // namespace quillery::ui::file_watch
