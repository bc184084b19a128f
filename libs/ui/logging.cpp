#include "ui/logging.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

#include "ui/command_line.hpp"

namespace quillery::ui::logging {

namespace {
constexpr std::size_t kPending = 512;
constexpr std::uint64_t kCap = 16u << 20;

struct SinkState {
    std::mutex mutex;
    std::deque<std::string> pending;
    std::uint64_t dropped = 0;
    int fd = -1;
    std::uint64_t written = 0;
    bool stopped = false;
};
SinkState& sink() {
    static SinkState s;
    return s;
}

void append(SinkState& s, const std::string& line) {
    if (s.stopped || s.fd < 0) return;
    std::string text = line;
    if (s.written + line.size() > kCap) {
        s.stopped = true;
        text = "log file reached " + std::to_string(kCap) + " bytes; later records go to standard error only\n";
    } else {
        s.written += line.size();
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(s.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(s.fd);
            s.fd = -1;
            s.stopped = true;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string now_text() {
    const auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    if (ms < 0) ms = 0;
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return buf;
}

void write_record(const base::log::Record& r) {
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    const std::string line = format_line(now_text(), r.level, name, r.target, r.message);
    [[maybe_unused]] auto ignored = ::write(2, line.data(), line.size());
    SinkState& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.fd < 0 && !s.stopped) {
        if (s.pending.size() >= kPending)
            ++s.dropped;
        else
            s.pending.push_back(line);
    } else {
        append(s, line);
    }
}
} // namespace

std::string shown_target(std::string_view target) {
    if (target == "quillery" || target.starts_with("quillery::") || target.starts_with("quillery_"))
        return "lumvo" + std::string(target.substr(8));
    return std::string(target);
}

std::string format_line(std::string_view time, base::log::Level level, std::string_view thread,
                        std::string_view target, std::string_view message) {
    std::string lvl(base::log::level_name(level));
    for (char& c : lvl) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (lvl.size() < 5) lvl += ' ';
    return std::string(time) + " " + lvl + " [" + std::string(thread.empty() ? "?" : thread) + "] " +
           shown_target(target) + ": " + std::string(message) + "\n";
}

void install() {
    base::log::set_filter_from_env("QUILLERY_LOG");
    base::log::set_sink(write_record);
}

std::optional<std::filesystem::path> open_file(const std::filesystem::path& base) {
    namespace fs = std::filesystem;
    const fs::path dir = base / "logs";
    std::error_code ec;
    fs::create_directories(dir, ec);
    auto rotate = [&](const char* from, const char* to) {
        std::error_code e;
        fs::rename(dir / from, dir / to, e);
        if (e && e != std::errc::no_such_file_or_directory) {
            ec = e;
            return false;
        }
        return true;
    };
    int fd = -1;
    if (!ec && rotate("lumvo.1.log", "lumvo.2.log") && rotate("lumvo.log", "lumvo.1.log")) {
        fd = ::open((dir / "lumvo.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) ec = std::error_code(errno, std::generic_category());
    }
    if (fd < 0) {
        base::log::warn("quillery", "no log file: {}: {}", dir.string(), ec.message());
        return std::nullopt;
    }
    {
        SinkState& s = sink();
        std::lock_guard lock(s.mutex);
        if (s.fd >= 0) ::close(s.fd);
        s.fd = fd;
        s.written = 0;
        s.stopped = false;
        for (const auto& line : s.pending) append(s, line);
        s.pending.clear();
        if (s.dropped)
            append(s, std::to_string(s.dropped) + " earlier log lines were dropped before the log file was opened\n");
        s.dropped = 0;
    }
    base::log::info("quillery", "Velqo PDF {}, log file {}", kReleaseLabel, (dir / "lumvo.log").string());
    return dir / "lumvo.log";
}

} // namespace quillery::ui::logging
