// The property a save relies on: for every document that opens, the
// linearized writer either refuses or writes bytes that the linearization
// checker accepts. Checked over generated documents of many shapes (page
// trees with inheritance, shared resources, forms, annotations naming other
// pages, thumbnails, outlines, open actions, damaged references) and over
// the seed files of the fuzz target and the writer's corpus.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cos/vo_linearized_writer_test_support.hpp"
#include "cos/writer_test_support.hpp"
#include "testing/tools.hpp"

namespace quillery::cos {
namespace {

using linearized_test::seeded;

// Builds one random document; object numbers are handed out as it goes.
class Generator {
public:
    explicit Generator(std::uint32_t seed)
        : rng_(seed) {}

    std::string build() {
        bodies_.assign(3, "");
        const int pages = 1 + pick(8);
        std::vector<std::uint32_t> page_nums;
        for (int i = 0; i < pages; ++i) page_nums.push_back(reserve());

        // Shared resources, some of them referring to others.
        std::vector<std::uint32_t> pool;
        const int resources = pick(7);
        for (int i = 0; i < resources; ++i) {
            switch (pick(5)) {
            case 0:
                pool.push_back(add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
                break;
            case 1:
                pool.push_back(add(stream("\x01\x02\x03", "/Type /XObject /Subtype /Image /Width 1 "
                                                          "/Height 1 /ColorSpace /DeviceRGB "
                                                          "/BitsPerComponent 8")));
                break;
            case 2: {
                const std::string inner =
                    pool.empty() ? ""
                                 : fmt::format("/Resources << /XObject << /I {} 0 R >> >>",
                                               pool[pick(static_cast<int>(pool.size()))]);
                pool.push_back(add(stream(
                    "0 g 0 0 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 9 9] " + inner)));
                break;
            }
            case 3:
                pool.push_back(
                    add("[/ICCBased " + std::to_string(add(stream("icc", "/N 3"))) + " 0 R]"));
                break;
            default:
                pool.push_back(add(fmt::format(
                    "<< /Link {} >>", chance(0.5) && !pool.empty() ? ref(pool.back()) : "null")));
                break;
            }
        }
        if (chance(0.1) && pool.size() >= 2)
            bodies_[pool[0]] = fmt::format("<< /Next {} 0 R /Back {} 0 R >>", pool[1], pool[0]);
        if (chance(0.05)) pool.push_back(add("<< /Type /Page /Orphan true >>"));

        // Form fields: widgets placed on pages and listed in the form.
        const bool form = chance(0.3);
        std::vector<std::uint32_t> fields;
        std::vector<std::vector<std::uint32_t>> annots(static_cast<std::size_t>(pages));
        for (int p = 0; p < pages; ++p) {
            const int n = pick(3);
            for (int k = 0; k < n; ++k) {
                const int target = pick(pages);
                if (form && chance(0.4)) {
                    const std::uint32_t w = add(fmt::format(
                        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f{}) /Rect [0 0 9 9] /P {} 0 "
                        "R{} >>",
                        fields.size(), page_nums[static_cast<std::size_t>(p)],
                        chance(0.3)
                            ? " /AP << /N " +
                                  std::to_string(add(stream(
                                      "0 g", "/Type /XObject /Subtype /Form /BBox [0 0 9 9]"))) +
                                  " 0 R >>"
                            : ""));
                    fields.push_back(w);
                    if (chance(0.9)) annots[static_cast<std::size_t>(p)].push_back(w);
                } else {
                    annots[static_cast<std::size_t>(p)].push_back(
                        add(fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest [{} "
                                        "0 R /Fit] /P {} 0 R >>",
                                        page_nums[static_cast<std::size_t>(target)],
                                        page_nums[static_cast<std::size_t>(p)])));
                }
            }
        }

        // The tree: pages straight under the root, or in groups.
        std::string inherited;
        if (chance(0.9)) inherited += " /MediaBox [0 0 200 200]";
        if (chance(0.3) && !pool.empty())
            inherited += fmt::format(" /Resources << /Font << /F {} 0 R >> >>", pool[0]);
        if (chance(0.2)) inherited += " /Rotate 90";
        std::vector<std::uint32_t> kids;
        std::vector<std::uint32_t> parent_of(static_cast<std::size_t>(pages), 2);
        if (pages > 2 && chance(0.4)) {
            for (int start = 0; start < pages;) {
                const int size = 1 + pick(3);
                const int end = std::min(pages, start + size);
                const std::uint32_t node = reserve();
                std::string node_kids;
                for (int p = start; p < end; ++p) {
                    node_kids += ref(page_nums[static_cast<std::size_t>(p)]) + " ";
                    parent_of[static_cast<std::size_t>(p)] = node;
                }
                const int count = end - start + (chance(0.03) ? 1 : 0);
                bodies_[node] =
                    fmt::format("<< /Type /Pages /Parent 2 0 R /Kids [{}] /Count {}{} >>",
                                node_kids, count, chance(0.3) ? " /CropBox [0 0 150 150]" : "");
                kids.push_back(node);
                start = end;
            }
        } else {
            kids = page_nums;
        }
        std::string root_kids;
        for (std::uint32_t k : kids) root_kids += ref(k) + " ";
        bodies_[2] =
            fmt::format("<< /Type /Pages /Kids [{}] /Count {}{} >>", root_kids, pages, inherited);

        // The pages.
        std::vector<std::uint32_t> contents_of(static_cast<std::size_t>(pages), 0);
        for (int p = 0; p < pages; ++p) {
            std::string entries =
                fmt::format("/Type /Page /Parent {} 0 R", parent_of[static_cast<std::size_t>(p)]);
            switch (pick(7)) {
            case 0: break;
            case 1:
            case 2: {
                const std::uint32_t c =
                    add(stream(fmt::format("0 0 1 rg {} 10 20 20 re f", p * 5)));
                contents_of[static_cast<std::size_t>(p)] = c;
                entries += fmt::format(" /Contents {} 0 R", c);
                break;
            }
            case 3:
                entries += fmt::format(" /Contents [{} 0 R null {} 0 R]", add(stream("0 g")),
                                       add(stream("1 0 0 rg 0 0 9 9 re f")));
                break;
            case 4:
                entries +=
                    fmt::format(" /Contents {} 0 R",
                                add(fmt::format("[{} 0 R]", add(stream("0 1 0 rg 0 0 5 5 re f")))));
                break;
            case 5:
                if (p > 0 && contents_of[0] != 0 && chance(0.3))
                    entries += fmt::format(" /Contents {} 0 R", contents_of[0]);
                else
                    entries += fmt::format(" /Contents [{} 0 R]", add(stream("0 0 0 rg")));
                break;
            default: entries += chance(0.1) ? " /Contents 7" : " /Contents []"; break;
            }
            if (!pool.empty() && chance(0.7)) {
                std::string res;
                const int n = 1 + pick(3);
                for (int k = 0; k < n; ++k)
                    res +=
                        fmt::format("/R{} {} 0 R ", k, pool[pick(static_cast<int>(pool.size()))]);
                entries += chance(0.3) ? fmt::format(" /Resources {} 0 R",
                                                     add("<< /XObject << " + res + ">> >>"))
                                       : " /Resources << /XObject << " + res + ">> >>";
            }
            if (!annots[static_cast<std::size_t>(p)].empty()) {
                std::string list;
                for (std::uint32_t a : annots[static_cast<std::size_t>(p)]) list += ref(a) + " ";
                entries += " /Annots [" + list + "]";
            }
            if (chance(0.15))
                entries += fmt::format(
                    " /Thumb {} 0 R",
                    !pool.empty() && chance(0.5)
                        ? pool[0]
                        : add(stream(
                              "\x05",
                              "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8")));
            if (chance(0.03)) entries += " /Missing 9999 0 R";
            if (chance(0.02)) entries += fmt::format(" /Wrong {} 3 R", pool.empty() ? 2u : pool[0]);
            bodies_[page_nums[static_cast<std::size_t>(p)]] = "<< " + entries + " >>";
        }

        // The catalog.
        std::string catalog = "/Type /Catalog /Pages 2 0 R";
        if (form) {
            std::string list;
            for (std::uint32_t f : fields) list += ref(f) + " ";
            std::string dr =
                pool.empty() ? "" : fmt::format(" /DR << /Font << /Helv {} 0 R >> >>", pool[0]);
            if (chance(0.05)) dr += " /Odd 1 0 R";
            const std::string acro = "<< /Fields [" + list + "]" + dr + " >>";
            catalog +=
                chance(0.5) ? " /AcroForm " + acro : fmt::format(" /AcroForm {} 0 R", add(acro));
        }
        switch (pick(8)) {
        case 0: catalog += fmt::format(" /OpenAction [{} 0 R /Fit]", page_nums[0]); break;
        case 1:
            catalog += fmt::format(" /OpenAction [{} 0 R /Fit]",
                                   page_nums[static_cast<std::size_t>(pick(pages))]);
            break;
        case 2:
            catalog += fmt::format(" /OpenAction {} 0 R", add("<< /S /JavaScript /JS (1) >>"));
            break;
        case 3:
            catalog += fmt::format(" /OpenAction << /S /GoTo /D [{} 0 R /XYZ null null null] >>",
                                   page_nums[0]);
            break;
        default: break;
        }
        if (chance(0.3)) {
            const std::uint32_t outlines = reserve();
            const std::uint32_t item =
                add(fmt::format("<< /Title (a) /Parent {} 0 R /Dest [{} 0 R /Fit] >>", outlines,
                                page_nums[static_cast<std::size_t>(pick(pages))]));
            bodies_[outlines] =
                fmt::format("<< /Type /Outlines /First {0} 0 R /Last {0} 0 R /Count 1 >>", item);
            catalog += fmt::format(" /Outlines {} 0 R", outlines);
            if (chance(0.2)) catalog += " /PageMode /UseOutlines";
        }
        if (chance(0.3))
            catalog += fmt::format(" /ViewerPreferences {} 0 R", add("<< /FitWindow true >>"));
        if (chance(0.05)) catalog += " /Threads []";
        bodies_[1] = "<< " + catalog + " >>";

        testing::PdfFixture pdf(chance(0.1) ? "%PDF-1.1\n" : "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
        for (std::uint32_t n = 1; n < bodies_.size(); ++n) pdf.object(n, bodies_[n]);
        const std::uint32_t info = chance(0.5) ? add("<< /Title (generated) >>") : 0;
        if (info) pdf.object(info, bodies_[info]);
        pdf.trailer(info ? fmt::format("/Root 1 0 R /Info {} 0 R", info) : "/Root 1 0 R");
        return pdf.build();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    std::uint32_t reserve() {
        bodies_.push_back("null");
        return static_cast<std::uint32_t>(bodies_.size() - 1);
    }
    std::uint32_t add(std::string body) {
        const std::uint32_t n = reserve();
        bodies_[n] = std::move(body);
        return n;
    }
    static std::string ref(std::uint32_t n) { return fmt::format("{} 0 R", n); }
    static std::string stream(std::string_view data, std::string_view entries = "") {
        return linearized_test::stream(data, entries);
    }

    std::mt19937 rng_;
    std::vector<std::string> bodies_;
};

// Writes the document; returns whether it was accepted. A written file the
// checker refuses fails the test.
bool refused_or_accepted_by_checker(std::string_view pdf, const std::string& name) {
    auto doc = fixtures::open(pdf);
    if (!doc) return false;
    auto written = write_linearized(*doc, seeded());
    if (!written) {
        EXPECT_FALSE(written.error().text().empty()) << name;
        return false;
    }
    auto summary = check_linearization(*written);
    EXPECT_TRUE(summary) << name << ": " << summary.error().text();
    return summary.has_value();
}

TEST(LinearizedWriterProperty, GeneratedDocuments) {
    constexpr std::uint32_t documents = 400;
    std::uint32_t accepted = 0;
    for (std::uint32_t seed = 1; seed <= documents; ++seed) {
        const std::string pdf = Generator(seed).build();
        if (refused_or_accepted_by_checker(pdf, fmt::format("seed {}", seed))) ++accepted;
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "first failing document:\n" << pdf;
            break;
        }
    }
    // Most shapes are writable: the property is not met by refusing.
    EXPECT_GT(accepted, documents / 3);
}

TEST(LinearizedWriterProperty, SeedAndCorpusFiles) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(testing::source_dir() /
                                                             "fuzz/corpus/linearize_property"))
        files.push_back(e.path());
    const writer_test::Corpus& corpus = writer_test::Corpus::get();
    for (const std::string& name : corpus.names()) files.push_back(corpus.file(name));
    ASSERT_FALSE(files.empty());
    for (const auto& f : files)
        refused_or_accepted_by_checker(testing::read_file(f), f.filename().string());
}

} // namespace
} // namespace quillery::cos
