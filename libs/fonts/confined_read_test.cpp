#include "fonts/confined_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/tools.hpp"

namespace quillery::fonts::installed {
namespace {

namespace fs = std::filesystem;

struct Pack {
    testing::TempDir dir;
    fs::path root = fs::canonical(dir.path()) / "pack";
    Pack() { fs::create_directories(root / "sub"); }
    PackDir open() const { return *PackDir::open(root); }
};

TEST(ConfinedRead, PathRules) {
    Pack p;
    testing::write_file(p.root / "sub" / "a.ttf", "abc");
    const PackDir dir = p.open();
    for (const std::string& bad : std::vector<std::string>{
             "../x", "/sub/a.ttf", "sub//a.ttf", "sub/a.ttf/", "./a", "a:b", "sub\\a.ttf",
             std::string("a\x01"), std::string("a\xC2\x85"), std::string(1025, 'a'), ""}) {
        const auto r = confined(dir, bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().text(), "manifest path must be a normal relative path inside its pack")
            << bad;
    }
    const auto ok = confined(dir, "sub/a.ttf");
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(*ok, p.root / "sub" / "a.ttf");
    const auto missing = confined(dir, "sub/none.ttf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "sub/none.ttf: No such file or directory");
}

TEST(ConfinedRead, LinksAreRefusedEvenInsideThePack) {
    Pack p;
    testing::write_file(p.root / "sub" / "a.ttf", "abc");
    fs::create_directory_symlink(p.root / "sub", p.root / "link");
    fs::create_symlink(p.root / "sub" / "a.ttf", p.root / "file-link.ttf");
    const PackDir dir = p.open();
    for (const std::string& path : std::vector<std::string>{"link/a.ttf", "file-link.ttf"}) {
        const auto r = confined(dir, path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), path + ": links and reparse points are not allowed");
    }
    std::uint64_t budget = 100;
    EXPECT_FALSE(read_bounded(dir, "link/a.ttf", 10, budget));
    EXPECT_EQ(budget, 100u);
}

TEST(ConfinedRead, SizeLimitsAndBudget) {
    Pack p;
    testing::write_file(p.root / "ten", std::string(10, 'x'));
    testing::write_file(p.root / "eleven", std::string(11, 'x'));
    testing::write_file(p.root / "empty", "");
    const PackDir dir = p.open();
    std::uint64_t budget = 1000;
    auto r = read_bounded(dir, "ten", 10, budget);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->bytes.size(), 10u);
    EXPECT_EQ(r->path, p.root / "ten");
    EXPECT_EQ(budget, 990u);
    const std::string refused = ": file is empty, not regular or exceeds its size budget";
    for (const std::string& name : std::vector<std::string>{"eleven", "empty", "sub"}) {
        r = read_bounded(dir, name, 10, budget);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().text(), name + refused);
    }
    EXPECT_EQ(budget, 990u);
    // A budget of exactly the file's size is used up; the next file is refused.
    budget = 10;
    ASSERT_TRUE(read_bounded(dir, "ten", 100, budget));
    EXPECT_EQ(budget, 0u);
    r = read_bounded(dir, "ten", 100, budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "ten" + refused);
}

TEST(ConfinedRead, FifoIsNotOpened) {
    Pack p;
    const fs::path fifo = p.root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::uint64_t budget = 100;
    const auto r = read_bounded(p.open(), "pipe", 10, budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "pipe: file is empty, not regular or exceeds its size budget");
}

TEST(ConfinedRead, PackDirectoryItselfMayNotBeALink) {
    Pack p;
    fs::create_directory_symlink(p.root, p.root.parent_path() / "alias");
    EXPECT_FALSE(PackDir::open(p.root.parent_path() / "alias"));
}

} // namespace
} // namespace quillery::fonts::installed
