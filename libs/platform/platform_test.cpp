#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/instance.hpp"
#include "platform/paths.hpp"
#include "platform/private_file.hpp"
#include "platform/store.hpp"
#include "testing/tools.hpp"

namespace quillery::platform {
namespace {

class Env {
public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Paths, UserDataFolder) {
    {
        Env data("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(user_data_dir("Velqo PDF"), fs::path("/data/home/Velqo-PDF"));
    }
    {
        Env data("XDG_DATA_HOME", "relative");
        Env home("HOME", "/home/me");
        EXPECT_EQ(user_data_dir("VelqoPDF"), fs::path("/home/me/.local/share/VelqoPDF"));
    }
    Env data("XDG_DATA_HOME", nullptr);
    Env home("HOME", nullptr);
    EXPECT_EQ(user_data_dir("VelqoPDF"), std::nullopt);
}

TEST(Paths, PortableMode) {
    testing::TempDir dir;
    EXPECT_FALSE(portable::resolve(dir.path()).on());
    EXPECT_FALSE(portable::resolve(std::nullopt).on());
    std::filesystem::create_directories(dir.path() / "portable.txt"); // a folder is no marker
    EXPECT_FALSE(portable::find_marker(dir.path()));
    testing::write_file(dir.path() / "VelqoPDF.portable", "");
    const auto on = portable::resolve(dir.path());
    ASSERT_TRUE(on.on());
    EXPECT_EQ(*on.data_folder, dir.path() / "VelqoPDFData");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "VelqoPDFData" / ".write-test"));
    if (::getuid() != 0) {
        testing::TempDir locked;
        testing::write_file(locked.path() / "portable.txt", "");
        ::chmod(locked.path().c_str(), 0500);
        const auto refused = portable::resolve(locked.path());
        ::chmod(locked.path().c_str(), 0700);
        EXPECT_FALSE(refused.on());
        ASSERT_TRUE(refused.refusal);
        EXPECT_TRUE(refused.refusal->text().starts_with("portable mode is off: "));
    }
}

TEST(PrivateFile, WrittenWholeWithMode0600AndNoLinkFollowed) {
    testing::TempDir dir;
    const auto path = dir.path() / "control.json";
    ASSERT_TRUE(write_private_file(path, "one"));
    ASSERT_TRUE(write_private_file(path, "two"));
    EXPECT_EQ(testing::read_file(path), "two");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the file is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_FALSE(write_private_file(dir.path() / "missing" / "x", "y"));
}

TEST(PrivateFile, RandomHexAndConstantTimeEquality) {
    auto a = random_hex(16), b = random_hex(16);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(equal_constant_time("abc", "abc"));
    EXPECT_FALSE(equal_constant_time("abc", "abd"));
    EXPECT_FALSE(equal_constant_time("abc", "abcd"));
}

TEST(Store, RoundTripAndBadFiles) {
    testing::TempDir dir;
    const auto file = dir.path() / "sub" / "settings.json";
    Store store(file);
    store.set("quillery", R"({"theme":"Dark"})");
    store.set("window", "x");
    store.remove("window");
    ASSERT_TRUE(store.save());
    const auto back = Store::load(file);
    EXPECT_EQ(back.get("quillery"), R"({"theme":"Dark"})");
    EXPECT_EQ(back.get("window"), std::nullopt);
    testing::write_file(file, "[1,2");
    std::string problem;
    EXPECT_EQ(Store::load(file, &problem).get("quillery"), std::nullopt);
    EXPECT_FALSE(problem.empty());
}

TEST(Instance, HandsFilesToTheListener) {
    testing::TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    const auto socket = dir.path() / "q" / "instance.sock";
    EXPECT_FALSE(hand_off(socket, {"/a.pdf"})); // nobody listens yet
    std::mutex m;
    std::condition_variable arrived;
    std::vector<std::string> got;
    std::atomic<int> calls{0};
    {
        auto server = InstanceServer::listen(socket, [&](std::vector<std::string> files) {
            std::lock_guard lock(m);
            got = std::move(files);
            ++calls;
            arrived.notify_all();
        });
        ASSERT_TRUE(server) << server.error().text();
        // A second listener does not take a live socket away.
        EXPECT_FALSE(InstanceServer::listen(socket, [](auto) {}));
        ASSERT_TRUE(hand_off(socket, {"/a b.pdf", "/c.pdf"}));
        // The listener runs on its own thread: a delivered hand-off may reach it a little later.
        std::unique_lock lock(m);
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; });
        EXPECT_EQ(got, (std::vector<std::string>{"/a b.pdf", "/c.pdf"}));
    }
    // The socket of an ended run is replaced by the next one.
    EXPECT_FALSE(hand_off(socket, {"/a.pdf"}));
    auto again = InstanceServer::listen(socket, [](auto) {});
    EXPECT_TRUE(again);
}

} // namespace
} // namespace quillery::platform
