#include "ui/doc_area/file_watch.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/tools.hpp"

namespace quillery::ui::file_watch {
namespace {

using quillery::testing::TempDir;
using quillery::testing::write_file;

const std::string PDF_A = "%PDF-1.4\nA\n%%EOF\n";
const std::string PDF_B = "%PDF-1.4\nBB\n%%EOF\n";

void touch_ctime(const std::filesystem::path& p) {
    ::chmod(p.c_str(), 0640);
}

TEST(Stamp, OnlyRegularFiles) {
    TempDir dir;
    EXPECT_FALSE(Stamp::at(dir.path()));
    EXPECT_FALSE(Stamp::at(dir.path() / "missing.pdf"));
    write_file(dir.path() / "a.pdf", PDF_A);
    const auto s = Stamp::at(dir.path() / "a.pdf");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->len, PDF_A.size());
    touch_ctime(dir.path() / "a.pdf");
    EXPECT_NE(Stamp::at(dir.path() / "a.pdf"), s);
}

TEST(Watcher, ReportsARewriteAfterItSettles) {
    TempDir dir;
    const auto path = dir.path() / "a.pdf";
    write_file(path, PDF_A);
    Watcher w;
    w.set({{path.string(), Stamp::at(path), 7, 3}});
    EXPECT_TRUE(w.tick().changed.empty());
    write_file(path, PDF_B);
    const auto first = w.tick();
    EXPECT_TRUE(first.changed.empty()); // settling
    EXPECT_TRUE(first.unsettled);
    const auto second = w.tick();
    ASSERT_EQ(second.changed.size(), 1u);
    EXPECT_EQ(second.changed[0].doc, 7u);
    EXPECT_EQ(second.changed[0].generation, 3u);
    EXPECT_EQ(std::string(second.changed[0].bytes->begin(), second.changed[0].bytes->end()), PDF_B);
    EXPECT_TRUE(w.tick().changed.empty()); // reported once
}

TEST(Watcher, IncompleteFilesBecomeTheBaselineSilently) {
    TempDir dir;
    const auto path = dir.path() / "a.pdf";
    write_file(path, PDF_A);
    Watcher w;
    w.set({{path.string(), Stamp::at(path), 1, 0}});
    write_file(path, "not a pdf at all");
    w.tick();
    const auto t = w.tick();
    EXPECT_TRUE(t.changed.empty());
    EXPECT_FALSE(t.unsettled);
    EXPECT_EQ(w.entries()[0].known, Stamp::at(path));
}

TEST(Watcher, DeletedFilesAreIgnoredAndFirstSightIsTheBaseline) {
    TempDir dir;
    const auto path = dir.path() / "a.pdf";
    Watcher w;
    w.set({{path.string(), std::nullopt, 1, 0}});
    EXPECT_TRUE(w.tick().changed.empty()); // missing
    write_file(path, PDF_A);
    EXPECT_TRUE(w.tick().changed.empty()); // first sight: baseline
    EXPECT_FALSE(w.tick().unsettled);
}

TEST(Watcher, NewListsKeepSettlingState) {
    TempDir dir;
    const auto path = dir.path() / "a.pdf";
    write_file(path, PDF_A);
    Watcher w;
    w.set({{path.string(), Stamp::at(path), 1, 0}});
    write_file(path, PDF_B);
    w.tick();
    w.set({{path.string(), std::nullopt, 1, 5}}); // same doc and path
    const auto t = w.tick();
    ASSERT_EQ(t.changed.size(), 1u);
    EXPECT_EQ(t.changed[0].generation, 5u);
    w.set({});
    EXPECT_TRUE(w.entries().empty());
}

TEST(FileWatch, DiskDiffersOnlyForRealChanges) {
    TempDir dir;
    const auto path = dir.path() / "a.pdf";
    write_file(path, PDF_A);
    FileWatch fw;
    EXPECT_FALSE(fw.disk_differs(1, path, std::nullopt)); // nothing known
    fw.known_as(1, Stamp::at(path));
    EXPECT_EQ(fw.generation[1], 1u);
    EXPECT_FALSE(fw.disk_differs(1, path, std::nullopt));
    // Permissions only: same contents do not differ, without bytes they do.
    touch_ctime(path);
    const base::ByteSpan same = base::as_span(PDF_A);
    EXPECT_FALSE(fw.disk_differs(1, path, same));
    EXPECT_TRUE(fw.disk_differs(1, path, std::nullopt));
    EXPECT_TRUE(fw.disk_differs(1, path, base::as_span(std::string_view(PDF_A).substr(1))));
    // Replaced by another program.
    write_file(dir.path() / "b.pdf", PDF_B);
    std::filesystem::rename(dir.path() / "b.pdf", path);
    EXPECT_TRUE(fw.disk_differs(1, path, same));
    // Deleted: saving goes ahead.
    std::filesystem::remove(path);
    EXPECT_FALSE(fw.disk_differs(1, path, same));
}

TEST(FileWatch, ThreadReportsChangesAndWakes) {
    TempDir dir;
    const auto path = dir.path() / "a.pdf";
    write_file(path, PDF_A);
    FileWatch fw;
    std::atomic<int> woken = 0;
    fw.set_waker([&] { ++woken; });
    fw.known_as(4, Stamp::at(path));
    fw.send({fw.watched(4, path.string())}, {4});
    write_file(path, PDF_B);
    std::vector<Changed> got;
    for (int i = 0; i < 400 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // polling a real thread
        got = fw.take_reports();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].doc, 4u);
    EXPECT_GE(woken.load(), 1);
    // Closed documents lose their stamps when the list is rebuilt.
    fw.send({}, {});
    EXPECT_TRUE(fw.known.empty());
}

} // namespace
} // namespace quillery::ui::file_watch
