#include "base/atomic_file.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "testing/tools.hpp"

namespace quillery::base {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Names in the folder that are not `keep`: temporary files left behind.
std::vector<std::string> leftovers(const fs::path& folder, const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != keep) names.push_back(entry.path().filename());
    return names;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicFile, CreatesANewFileWithTheUsualModeAndLeavesNothingElse) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(write_atomically(dir / "new.pdf", as_span("%PDF-1.7\n")).has_value());
    EXPECT_EQ(read_file(dir / "new.pdf"), "%PDF-1.7\n");
    EXPECT_EQ(mode_of(dir / "new.pdf"), 0666 & ~mask);
    EXPECT_TRUE(leftovers(dir.path(), "new.pdf").empty());
}

TEST(AtomicFile, ReplacesATargetKeepingItsModeAndExtendedAttributes) {
    TempDir dir;
    const fs::path target = dir / "doc.pdf";
    write_file(target, "old bytes");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool xattrs = ::setxattr(target.c_str(), "user.quillery.test", "tag", 3, 0) == 0;

    ASSERT_TRUE(write_atomically(target, [](FileSink& sink) -> Result<void, FileError> {
                    QTRY_VOID(sink.write(std::string_view("new ")));
                    return sink.write(std::string_view("bytes"));
                }).has_value());
    EXPECT_EQ(read_file(target), "new bytes");
    EXPECT_EQ(mode_of(target), 0640u);
    if (xattrs) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(target.c_str(), "user.quillery.test", value, sizeof value), 3);
        EXPECT_EQ(std::string(value, 3), "tag");
    }
    EXPECT_TRUE(leftovers(dir.path(), "doc.pdf").empty());
}

TEST(AtomicFile, RefusesAReadOnlyTargetAndLeavesItAlone) {
    TempDir dir;
    const fs::path target = dir / "locked.pdf";
    write_file(target, "keep me");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const auto r = write_atomically(target, as_span("lost"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "the file is read-only; save a copy with Save As");
    EXPECT_EQ(read_file(target), "keep me");
    EXPECT_TRUE(leftovers(dir.path(), "locked.pdf").empty());
}

TEST(AtomicFile, AProducerThatFailsPublishesNothing) {
    TempDir dir;
    const fs::path target = dir / "doc.pdf";
    write_file(target, "the user's document");
    const auto r = write_atomically(target, [](FileSink& sink) -> Result<void, FileError> {
        QTRY_VOID(sink.write(std::string_view("half a fi")));
        return std::unexpected(FileError{0, "the writer gave up"});
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "the writer gave up");
    EXPECT_EQ(read_file(target), "the user's document");
    EXPECT_TRUE(leftovers(dir.path(), "doc.pdf").empty());
}

TEST(AtomicFile, SavingThroughASymbolicLinkReplacesTheFileAndKeepsTheLink) {
    TempDir dir;
    write_file(dir / "real.pdf", "old");
    fs::create_symlink("real.pdf", dir / "link.pdf");
    ASSERT_TRUE(write_atomically(dir / "link.pdf", as_span("new")).has_value());
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(read_file(dir / "real.pdf"), "new");
}

TEST(AtomicFile, TemporaryNamesSitBesideTheTargetAndCutLongNamesOnACharacterBoundary) {
    EXPECT_EQ(temporary_name_for("/a/b/report.pdf", 0xabc), ".report.pdf.quillery-0000000000000abc.tmp");
    EXPECT_EQ(temporary_name_for("/", 1), ".save.quillery-0000000000000001.tmp");
    // 127 ASCII bytes then a two-byte letter: the letter does not fit whole.
    const std::string long_name = std::string(127, 'a') + "\xc3\xa9" + ".pdf";
    EXPECT_EQ(temporary_name_for(long_name, 0), "." + std::string(127, 'a') + ".quillery-" +
                                                    std::string(16, '0') + ".tmp");
}

// Runs `check` in a child process and returns its exit status; 77 means the
// child could not set up what the test needs.
int in_child(const std::function<int()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(check());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a failed replacement must leave: an error, the old target byte for
// byte, and no temporary file. Exit codes for the child.
int failed_write_left_target_intact(const fs::path& folder, const std::string& old_bytes,
                                    std::size_t new_size) {
    const fs::path target = folder / "doc.pdf";
    const auto r = write_atomically(target, ByteVector(new_size, 'x'));
    if (r.has_value()) return 1;
    if (read_file(target) != old_bytes) return 2;
    if (!leftovers(folder, "doc.pdf").empty()) return 3;
    return 0;
}

TEST(AtomicFile, AWriteCutShortByTheFileSizeLimitLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string old_bytes(3000, 'o');
    write_file(dir / "doc.pdf", old_bytes);
    const int status = in_child([&] {
        // Past the limit write() fails with EFBIG instead of the signal ending
        // the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 77;
        return failed_write_left_target_intact(dir.path(), old_bytes, 1 << 20);
    });
    EXPECT_EQ(status, 0) << "1: write reported success, 2: target changed, 3: temporary file left";
}

TEST(AtomicFile, AWriteOnAFullDiskLeavesTheTargetAsItWas) {
    TempDir dir;
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    const std::string old_bytes(20000, 'o');
    const int status = in_child([&] {
        // A small file system of its own, in a mount namespace of this child.
        const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        if (::unshare(flags) != 0) return 77;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        write_file(disk / "doc.pdf", old_bytes);
        if (read_file(disk / "doc.pdf") != old_bytes) return 77;
        const int result = failed_write_left_target_intact(disk, old_bytes, 200000);
        ::umount(disk.c_str());
        return result;
    });
    if (status == 77) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, 0) << "1: write reported success, 2: target changed, 3: temporary file left";
}

} // namespace
} // namespace quillery::base
