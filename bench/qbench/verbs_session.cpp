// The session verb: a file opened through the engine's two phases, one
// title edit applied through the session, saved, checked, written safely and
// marked saved; or a run of title edits undone and redone.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "engine/session.hpp"
#include "qbench.hpp"

namespace {

namespace engine = quillery::engine;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Writes the bytes through a temporary file in the target's folder, flushed
// before it takes the target's name, and the folder flushed after; a failure
// leaves no partial file behind. (To be replaced by the shared atomic writer
// of libs/base once it exists.)
std::optional<std::string> write_safely(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    namespace fs = std::filesystem;
    const fs::path path(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temp = (folder / (".qbench-XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::string("could not create a temporary file: ") + std::strerror(errno);
    auto fail = [&](const char* what) {
        const std::string message = std::string(what) + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return message;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("could not write the file");
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0) return fail("could not flush the file");
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return std::string("could not close the file: ") + std::strerror(errno);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string message = std::string("could not name the file: ") + std::strerror(errno);
        ::unlink(temp.c_str());
        return message;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

bool has_flag(qbench::Args args, std::string_view flag) {
    for (const std::string& a : args)
        if (a == flag) return true;
    return false;
}

int session(qbench::Args args) {
    if (args.empty() || args[0].starts_with("--"))
        return qbench::fail("usage: qbench session FILE [--password P] [--edit-title T --save OUT "
                            "[--full|--incremental] | --undo-redo N]");
    const std::string file = args[0];
    auto data = qbench::read_input(file);
    if (!data) return 1;
    const auto password = qbench::option(args, "password");
    const auto title = qbench::option(args, "edit-title");
    const auto out = qbench::option(args, "save");
    const auto undo_redo = qbench::option(args, "undo-redo");
    const bool full = has_flag(args, "--full");
    if (full && has_flag(args, "--incremental"))
        return qbench::fail("--full and --incremental exclude each other");
    if (!undo_redo && (title.has_value() != out.has_value()))
        return qbench::fail("give --edit-title T with --save OUT, or --undo-redo N");

    engine::Session session;
    const auto t0 = Clock::now();
    auto prepared = session.prepare_open(std::filesystem::path(file).filename().string(), file,
                                         quillery::base::share(std::move(*data)), password);
    if (!prepared) return qbench::fail(prepared.error().text());
    const double prepare_ms = ms_since(t0);
    const auto t1 = Clock::now();
    const engine::DocId id = session.commit_open(std::move(*prepared));
    const double commit_ms = ms_since(t1);
    engine::Document& doc = *session.find(id);
    if (!undo_redo && !title) {
        fmt::print("doc_id={} pages={} editable={} ms={:.1f} prepare_ms={:.1f} commit_ms={:.2f}\n",
                   id.value, doc.page_count(), doc.editor ? "yes" : "no", ms_since(t0), prepare_ms,
                   commit_ms);
        return 0;
    }
    if (!doc.editor) return qbench::fail("this document can't be edited: " + doc.edit_error.value_or(""));

    if (undo_redo) {
        const long n = std::strtol(undo_redo->c_str(), nullptr, 10);
        if (n <= 0) return qbench::fail("--undo-redo takes a positive count");
        const auto te = Clock::now();
        for (long i = 0; i < n; ++i)
            if (auto r = session.apply(id, engine::Edit::change_info("Title", fmt::format("Title {}", i + 1))); !r)
                return qbench::fail(r.error().text());
        const double edit_ms = ms_since(te);
        const auto tu = Clock::now();
        for (long i = 0; i < n; ++i)
            if (auto r = session.undo(id); !r) return qbench::fail(r.error().text());
        const double undo_ms = ms_since(tu);
        const auto tr = Clock::now();
        for (long i = 0; i < n; ++i)
            if (auto r = session.redo(id); !r) return qbench::fail(r.error().text());
        const double redo_ms = ms_since(tr);
        fmt::print("doc_id={} pages={} edits={} change_counter={} undo_left={} title=\"{}\" "
                   "prepare_ms={:.1f} edit_ms_each={:.2f} undo_ms_each={:.2f} redo_ms_each={:.2f}\n",
                   id.value, doc.page_count(), n, doc.change_counter, doc.editor->undo.size(),
                   doc.info.slot(quillery::render::inspect::InfoSlot::Title).value_or(""),
                   prepare_ms, edit_ms / n, undo_ms / n, redo_ms / n);
        return 0;
    }

    const auto te = Clock::now();
    if (auto r = session.apply(id, engine::Edit::change_info("Title", *title)); !r)
        return qbench::fail(r.error().text());
    const double edit_ms = ms_since(te);
    const auto ts = Clock::now();
    auto bytes = full ? session.save_full_bytes(id) : session.save_bytes(id);
    if (!bytes) return qbench::fail(bytes.error().text());
    const double save_ms = ms_since(ts);
    const auto tc = Clock::now();
    if (auto r = session.check_save(id, *bytes); !r) return qbench::fail(r.error().text());
    const double check_ms = ms_since(tc);
    const auto& base = *doc.editor->base_bytes;
    const bool prefix = (*bytes)->size() >= base.size() &&
                        std::equal(base.begin(), base.end(), (*bytes)->begin());
    const char* kind = full ? "full" : *bytes == doc.editor->base_bytes ? "unchanged"
                                     : prefix                           ? "incremental"
                                                                        : "rewrite";
    if (auto error = write_safely(*out, **bytes)) return qbench::fail(*error);
    const auto tm = Clock::now();
    if (auto r = session.mark_saved(id, *bytes, *out); !r) return qbench::fail(r.error().text());
    const double mark_ms = ms_since(tm);
    fmt::print("doc_id={} pages={} saved_kind={} bytes={} ms={:.1f} prepare_ms={:.1f} "
               "commit_ms={:.2f} edit_ms={:.1f} save_ms={:.1f} check_ms={:.1f} mark_saved_ms={:.1f}\n",
               id.value, doc.page_count(), kind, (*bytes)->size(),
               ms_since(t0), prepare_ms, commit_ms, edit_ms, save_ms, check_ms, mark_ms);
    return 0;
}

QBENCH_VERB("session",
            "FILE [--password P] [--edit-title T --save OUT [--full|--incremental] | --undo-redo N]"
            "  (open through the engine session; edit the title and save checked; or undo and redo)",
            session);

} // namespace
