// Our encoders against an independent decoder: each encoded stream is put in
// a small PDF and qpdf decodes it back.
#include "filters/filters.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::filters {
namespace {

using K = Filter::Kind;

struct Case {
    K kind;
    Params params;
};

std::string decode_parms(const Params& p) {
    // qpdf refuses parameters on filters that take none, even empty ones.
    if (p == Params{}) return "";
    return fmt::format("/DecodeParms << /Predictor {} /Colors {} /BitsPerComponent {} /Columns {} "
                       "/EarlyChange {} >>",
                       p.predictor, p.colors, p.bits_per_component, p.columns, p.early_change);
}

Params with(std::int64_t predictor, std::int64_t colors, std::int64_t bpc, std::int64_t columns,
            std::int64_t early_change = 1) {
    return Params{predictor, colors, bpc, columns, early_change};
}

// 30,000 bytes: a whole number of rows for every layout below, as qpdf pads
// an incomplete last row.
ByteVector sample_data() {
    ByteVector v;
    std::uint32_t s = 12345;
    for (int i = 0; i < 29500; ++i) {
        s = s * 1103515245 + 12345;
        // Smooth ramps with some noise: predictors matter, runs occur.
        const int noise = (i % 7 == 0) ? static_cast<int>(s >> 28) : 0;
        v.push_back(static_cast<std::uint8_t>((i % 300) / 4 + noise + (i / 3000) * 9));
    }
    for (int i = 0; i < 500; ++i) v.push_back(0); // a long run
    return v;
}

TEST(Interop, QpdfDecodesWhatWeEncode) {
    ASSERT_TRUE(testing::tool_available("qpdf")) << "qpdf is a test oracle; ./test installs it";
    const Case cases[] = {
        {K::FlateDecode, {}},
        {K::LZWDecode, {}},
        {K::LZWDecode, with(1, 1, 8, 1, 0)},
        {K::ASCII85Decode, {}},
        {K::ASCIIHexDecode, {}},
        {K::RunLengthDecode, {}},
        {K::FlateDecode, with(10, 1, 8, 100)},
        {K::FlateDecode, with(11, 3, 8, 50)},
        {K::FlateDecode, with(12, 1, 8, 100)},
        {K::FlateDecode, with(13, 4, 8, 25)},
        {K::FlateDecode, with(14, 3, 8, 40)},
        {K::FlateDecode, with(15, 3, 8, 40)},
        {K::FlateDecode, with(15, 1, 16, 60)},
        {K::FlateDecode, with(15, 1, 4, 60)},
        {K::LZWDecode, with(15, 3, 8, 40)},
        {K::LZWDecode, with(12, 1, 8, 100, 0)},
        {K::FlateDecode, with(2, 1, 8, 100)},
        {K::FlateDecode, with(2, 3, 8, 50)},
        {K::FlateDecode, with(2, 3, 16, 50)},
        {K::LZWDecode, with(2, 4, 8, 25)},
        {K::FlateDecode, with(2, 1, 4, 120)},
        {K::FlateDecode, with(2, 1, 1, 240)},
    };
    // Noise makes many LZW codes, so the table fills and restarts.
    ByteVector noise(30000);
    std::uint32_t s = 99;
    for (auto& b : noise) b = static_cast<std::uint8_t>((s = s * 1664525 + 1013904223) >> 24);
    testing::TempDir dir;
    for (const ByteVector& original : {sample_data(), noise}) {
        const std::string expected(original.begin(), original.end());
        for (const Case& c : cases) {
            const std::string label =
                fmt::format("{} {}", Filter(c.kind).name(), decode_parms(c.params));
            const auto encoded = encode(Filter(c.kind), c.params, original);
            ASSERT_TRUE(encoded) << label;
            testing::PdfFixture pdf;
            pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                .stream(
                    3, fmt::format("/Filter /{} {}", Filter(c.kind).name(), decode_parms(c.params)),
                    std::string_view(reinterpret_cast<const char*>(encoded->data()),
                                     encoded->size()))
                .trailer("/Root 1 0 R");
            const auto path = dir / "stream.pdf";
            testing::write_file(path, pdf.build());
            const testing::ToolResult r =
                testing::run_tool({"qpdf", "--show-object=3", "--filtered-stream-data",
                                   "--decode-level=all", path.string()});
            EXPECT_EQ(r.exit_code, 0) << label << ": " << r.err;
            EXPECT_TRUE(r.out == expected)
                << label << ": qpdf gave " << r.out.size() << " bytes, " << r.err;
        }
    }
}

} // namespace
} // namespace quillery::filters
