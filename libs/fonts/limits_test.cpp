// The limits of the document-font reader, each at its boundary.
#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "fonts/opentype.hpp"
#include "fonts/pdf.hpp"
#include "fonts/test_sfnt.hpp"

namespace quillery::fonts {
namespace {

cos::Object name(std::string_view n) {
    return cos::Object::name(n);
}

TEST(FontLimits, WRangeEntries) {
    cos::Array w;
    w.reserve(3 * (MAX_CID_WIDTH_RANGES + 1));
    for (std::size_t i = 0; i <= MAX_CID_WIDTH_RANGES; ++i) {
        w.emplace_back(static_cast<std::int64_t>(i));
        w.emplace_back(static_cast<std::int64_t>(i));
        w.emplace_back(static_cast<std::int64_t>(i % 1000 + 1));
    }
    cos::Document doc = cos::Document::new_empty();
    const cos::Dict font{
        {"Subtype", name("Type0")},
        {"DescendantFonts",
         cos::Object(cos::Array{cos::Object(cos::Dict{{"W", cos::Object(std::move(w))}})})}};
    const Metrics m = Metrics::read_metrics(doc, font);
    EXPECT_EQ(m.cid_width_ranges.entries.size(), MAX_CID_WIDTH_RANGES);
    EXPECT_DOUBLE_EQ(m.width(MAX_CID_WIDTH_RANGES - 1),
                     ((MAX_CID_WIDTH_RANGES - 1) % 1000 + 1) / 1000.0);
    EXPECT_DOUBLE_EQ(m.width(MAX_CID_WIDTH_RANGES), 1.0); // dropped: the default width
}

// A TrueType program whose glyph 1 has an outline, padded with zeros to `size`.
std::string padded_program(std::size_t size) {
    std::string loca;
    for (const std::uint16_t o : {0, 0, 5}) test::be(loca, o, 2);
    const auto [hhea, hmtx] = test::hmetrics({1000, 500});
    std::string p = test::sfnt({{"head", test::head(1000)},
                                {"loca", loca},
                                {"hhea", hhea},
                                {"hmtx", hmtx},
                                {"maxp", test::maxp(2)},
                                {"cmap", test::cmap({{3, 10, test::format12({{'A', 1}})}})}});
    if (size > p.size()) p.resize(size, '\0');
    return p;
}

TEST(FontLimits, FontProgramStreams) {
    for (const std::uint64_t size : {MAX_FONT_STREAM, MAX_FONT_STREAM + 1}) {
        cos::Document doc = cos::Document::new_empty();
        const std::string program = padded_program(size);
        const auto stream =
            doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, base::as_span(program))));
        const auto descriptor = doc.add(cos::Dict{{"FontFile2", cos::Object(stream)}});
        const cos::Dict font{{"Subtype", name("TrueType")},
                             {"BaseFont", name("Foo")},
                             {"FontDescriptor", cos::Object(descriptor)}};
        const Metrics m = Metrics::from_dict(doc, font);
        if (size == MAX_FONT_STREAM) {
            EXPECT_DOUBLE_EQ(m.width('A'), 0.5);
        } else {
            EXPECT_TRUE(m.widths.empty()); // not read: the Helvetica table stands in
            EXPECT_DOUBLE_EQ(m.width('A'), 0.667);
        }
    }
}

TEST(FontLimits, CidToGidMapStreams) {
    for (const std::uint64_t size : {MAX_CID_TO_GID_STREAM, MAX_CID_TO_GID_STREAM + 2}) {
        cos::Document doc = cos::Document::new_empty();
        const std::string program = padded_program(0);
        std::string map;
        for (std::uint64_t i = 0; i < size / 2; ++i) map += std::string("\0\1", 2); // all glyph 1
        const auto stream =
            doc.add(cos::Object(cos::Stream::from_raw(cos::Dict{}, base::to_vector(program))));
        const auto cid_map =
            doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, base::as_span(map))));
        const auto descriptor = doc.add(cos::Dict{{"FontFile2", cos::Object(stream)}});
        const cos::Dict font{{"Subtype", name("Type0")},
                             {"BaseFont", name("ABCDEF+Foo")},
                             {"DescendantFonts", cos::Object(cos::Array{cos::Object(cos::Dict{
                                                     {"FontDescriptor", cos::Object(descriptor)},
                                                     {"CIDToGIDMap", cos::Object(cid_map)}})})}};
        const Metrics m = Metrics::from_dict(doc, font);
        if (size == MAX_CID_TO_GID_STREAM) {
            ASSERT_EQ(m.outlined_cids.size(), OUTLINED_CID_LIMIT / 64);
            EXPECT_EQ(m.outlined_cids.back(), ~std::uint64_t{0});
        } else {
            EXPECT_TRUE(m.outlined_cids.empty());
        }
    }
}

TEST(FontLimits, CharacterMapWalks) {
    // Three format 13 groups over all of Unicode: the walk stops at its bound.
    std::string f13;
    test::be(f13, 13, 2);
    test::be(f13, 0, 2);
    test::be(f13, 16 + 12 * 3, 4);
    test::be(f13, 0, 4);
    test::be(f13, 3, 4);
    for (int i = 0; i < 3; ++i) {
        test::be(f13, 0, 4);
        test::be(f13, 0x10FFFF, 4);
        test::be(f13, 1, 4);
    }
    const std::string program =
        test::sfnt({{"head", test::head(1000)}, {"cmap", test::cmap({{3, 10, f13}})}});
    const auto face = OpenTypeFace::open(base::as_span(program));
    ASSERT_TRUE(face && face->char_map());
    std::uint64_t visits = 0;
    face->char_map()->for_each_mapping([&](std::uint32_t, std::uint16_t) {
        ++visits;
        return true;
    });
    EXPECT_EQ(visits, MAX_MAPPING_VISITS);
}

} // namespace
} // namespace quillery::fonts
