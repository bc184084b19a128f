// The content reader with the page interpreter's reader connected, on a
// Ghostscript file whose small images are inline and binary (one holds the
// bytes "EI" and white space in its data): every inline image is confirmed,
// none is ambiguous, and the images read are those the interpreter draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/reader.hpp"
#include "cos/document.hpp"
#include "graphics/operators.hpp"
#include "model/page_tree.hpp"
#include "testing/tools.hpp"

namespace quillery::graphics {
namespace {

using testing::run_tool;

constexpr std::string_view program = R"(%!PS
gsave 100 400 translate 64 64 scale
4 4 8 [4 0 0 -4 0 4] {<00ff00ff ff00ff00 00ff00ff ff00ff00>} image grestore
gsave 100 200 translate 30 30 scale
2 2 8 [2 0 0 -2 0 2] {<10e020f0 45 49 20 0a 80 90>} false 3 colorimage grestore
gsave 300 200 translate 40 40 scale
8 8 8 [8 0 0 -8 0 8] {<4549204549 0a4549 20 fffefdfc 00010245 490d0a45 49808182 83848586
  8788898a 8b8c8d8e 8f909192 93949596 9798999a 9b9c9d9e 9fa0a1a2 a3a4a5a6 a7a8a9aa abacadae
  afb0b1b2 b3>} image grestore
gsave 300 400 translate 40 40 scale
16 16 true [16 0 0 -16 0 16]
{<f0f00f0ff0f00f0f45492045 49200a0affff0000aaaa5555 123456789abcdef0>} imagemask grestore
/Helvetica findfont 12 scalefont setfont 72 700 moveto (Inline images) show
showpage
)";

TEST(InlineImageOracle, GhostscriptBinaryInlineImagesAreConfirmed) {
    if (!testing::tool_available("gs")) GTEST_SKIP() << "gs is missing";
    const testing::TempDir dir;
    testing::write_file(dir / "inline.ps", program);
    const auto made =
        run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                  "-sOutputFile=" + (dir / "inline.pdf").string(), (dir / "inline.ps").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string file = testing::read_file(dir / "inline.pdf");
    auto doc = cos::Document::open(base::share(base::ByteVector(file.begin(), file.end())));
    ASSERT_TRUE(doc) << doc.error().text();
    const auto pages = model::pages(*doc);
    ASSERT_EQ(pages.size(), 1u);
    const cos::SharedObject contents = doc->resolve(*pages[0].dict.get("Contents"));
    ASSERT_TRUE(contents->as_stream());
    const auto bytes = contents->as_stream()->decoded_within(cos::max_decoded_size);
    ASSERT_TRUE(bytes) << bytes.error().text();

    const content::Parsed parsed =
        content::parse_with_limit(*bytes, content::no_limit, inline_image_confirmation());
    EXPECT_EQ(parsed.skipped, 0u);
    EXPECT_EQ(parsed.ambiguous_images, 0u);
    // Without it each of the four images is left to the fallback rules.
    EXPECT_EQ(content::parse_with_limit(*bytes, content::no_limit).ambiguous_images, 4u);

    // The interpreter's reading of the same bytes gives the same images.
    std::vector<std::pair<cos::Dict, std::string>> drawn;
    OperatorReader reader(*bytes, true);
    for (Operator op; reader.next(op); op = Operator{}) {
        if (op.kind != OpKind::BI) continue;
        drawn.emplace_back(op.image_dict,
                           std::string(bytes->begin() + static_cast<long>(op.image_data.start),
                                       bytes->begin() + static_cast<long>(op.image_data.end)));
    }
    std::vector<std::pair<cos::Dict, std::string>> read;
    for (const content::Op& op : parsed.ops) {
        if (!op.image) continue;
        read.emplace_back(op.image->dict,
                          std::string(op.image->data.begin(), op.image->data.end()));
    }
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read, drawn);
    // Some image data holds bytes past 0x7F: the case the fallback rules
    // can only guess at.
    bool binary = false;
    for (const auto& [dict, data] : read)
        for (unsigned char ch : data) binary |= ch >= 0x80;
    EXPECT_TRUE(binary);
}

} // namespace
} // namespace quillery::graphics
