// Many threads reading random objects of one large file at once get the same
// objects as one thread does, through shared caches that keep evicting.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::cos {
namespace {

constexpr std::uint32_t kObjects = 12000;

// Dictionaries, arrays, strings, and streams whose /Length is another object
// or wrong; some entries point a few bytes off so the file search runs.
std::string large_file() {
    // The catalog refers to every object, so that rewriting tools keep them.
    std::string all;
    for (std::uint32_t n = 3; n < kObjects; ++n) all += fmt::format("{} 0 R ", n);
    testing::PdfFixture pdf;
    pdf.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /All [{}] >>", all))
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n < kObjects; ++n) {
        switch (n % 5) {
        case 0:
            pdf.object(n, fmt::format("<< /N {} /Next {} 0 R /Name /N{} >>", n, n + 1, n));
            break;
        case 1: pdf.object(n, fmt::format("[{} {}.5 ({}) <{:08x}>]", n, n, n, n)); break;
        case 2:
            pdf.object(n, fmt::format("<< /Length {} 0 R >>\nstream\nstream data {}\nendstream",
                                      n + 1, n));
            break;
        case 3: pdf.object(n, std::to_string(fmt::format("stream data {}", n - 1).size())); break;
        default:
            pdf.object(n, fmt::format("<< /Length 3 >>\nstream\nwrong length {}\nendstream", n));
            break;
        }
    }
    std::string s = pdf.trailer("/Root 1 0 R").build();
    // Every 97th entry off by two bytes: found again by the fallbacks.
    for (std::uint32_t n = 5; n < kObjects; n += 97) {
        const std::string line = fmt::format("{:010} 00000 n", pdf.offset_of(n));
        s.replace(s.rfind(line), line.size(), fmt::format("{:010} 00000 n", pdf.offset_of(n) + 2));
    }
    return s;
}

void read_concurrently(const std::string& bytes) {
    auto single = fixtures::open(bytes);
    ASSERT_TRUE(single) << single.error().text();
    const std::vector<std::uint32_t> nums = single->object_numbers();
    ASSERT_GE(nums.size(), kObjects / 2);
    std::vector<Object> expected;
    expected.reserve(nums.size());
    {
        ObjectReader reader = single->object_reader();
        for (std::uint32_t n : nums) {
            auto o = reader.try_get(n);
            ASSERT_TRUE(o) << n << ": " << o.error().text();
            expected.push_back(**o);
        }
    }
    auto shared = fixtures::open(bytes);
    ASSERT_TRUE(shared);
    constexpr int kThreads = 8;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            // Half of the threads read through copies: they share the caches.
            const Document copy = *shared;
            const Document& doc = t % 2 ? copy : *shared;
            for (int i = 0; i < 20000; ++i) {
                const std::size_t k = rng() % nums.size();
                auto o = doc.try_get(nums[k]);
                if (!o || !(**o == expected[k])) ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

TEST(DocumentThreads, EightThreadsReadAsOne) {
    read_concurrently(large_file());
}

TEST(DocumentThreads, EightThreadsReadObjectStreamsAsOne) {
    testing::TempDir dir;
    testing::write_file(dir / "in.pdf", large_file());
    const auto r = testing::run_tool({"qpdf", "--object-streams=generate",
                                      (dir / "in.pdf").string(), (dir / "out.pdf").string()});
    ASSERT_NE(r.exit_code, 2) << r.err;
    read_concurrently(testing::read_file(dir / "out.pdf"));
}

} // namespace
} // namespace quillery::cos
