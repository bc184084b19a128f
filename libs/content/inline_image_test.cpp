#include "content/inline_image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "content/reader.hpp"

namespace quillery::content {
namespace {

using cos::Object;
using namespace std::string_literals;

std::string text_of(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

InlineImageRead read(const std::string& s, const InstructionReader& reader = {}) {
    const std::size_t bi = s.find("BI");
    return inline_image(base::as_span(s), bi, bi + 2, reader);
}

struct Case {
    const char* what;
    std::string content;             // starts with "BI"
    std::optional<std::string> data; // none: no image
    std::string rest;                // the bytes from the resume offset on
    bool ambiguous;
};

void expect_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const InlineImageRead r = read(c.content);
        ASSERT_LE(r.resume, c.content.size()) << c.what;
        EXPECT_EQ(r.image.has_value(), c.data.has_value()) << c.what;
        if (r.image && c.data) {
            EXPECT_EQ(text_of(r.image->data), *c.data) << c.what;
        }
        EXPECT_EQ(c.content.substr(r.resume), c.rest) << c.what;
        EXPECT_EQ(r.ambiguous, c.ambiguous) << c.what;
    }
}

// Rule E takes the size from the dictionary and does not look into the data,
// so " EI" inside the data does not end it. Data "a EI" with a width of 4
// tells rule E (all four bytes) from the scan (just "a").
TEST(InlineImage, ComputedLengthOfUnfilteredImages) {
    expect_cases({
        {"rgb 2x2x8", "BI /W 2 /H 2 /CS /RGB /BPC 8 ID a EI b EI c\x80\nEI Q", "a EI b EI c\x80",
         " Q", true},
        {"mask without bits", "BI /IM true /W 10 /H 3 ID 1 EI 6\nEI", "1 EI 6", "", true},
        {"gray", "BI /W 4 /H 1 /CS /G /BPC 8 ID a EI\nEI", "a EI", "", true},
        {"full and short key agree", "BI /W 4 /Width 4 /H 1 /CS /G /BPC 8 ID a EI\nEI", "a EI", "",
         true},
        {"whole real width and bits", "BI /W 4.0 /H 1 /CS /G /BPC 8.0 ID a EI\nEI", "a EI", "",
         true},
        {"empty filter array", "BI /W 4 /H 1 /CS /G /BPC 8 /F [] ID a EI\nEI", "a EI", "", true},
        {"null filter", "BI /W 4 /H 1 /CS /G /BPC 8 /Filter null ID a EI\nEI", "a EI", "", true},
        {"indexed at 8 bits", "BI /W 4 /H 1 /CS [/I /RGB 1 <00>] /BPC 8 ID a EI\nEI", "a EI", "",
         true},
        {"cmyk 1 bit rounds up per row", "BI /W 1 /H 4 /CS /CMYK /BPC 1 ID a EI\nEI", "a EI", "",
         true},
        {"white space before EI may be long", "BI /W 4 /H 1 /CS /G /BPC 8 ID a EI \r\n EI", "a EI",
         "", true},
        {"EI followed by a delimiter", "BI /W 4 /H 1 /CS /G /BPC 8 ID a EI\nEI/x", "a EI", "/x",
         true},
    });
}

TEST(InlineImage, ComputedLengthRefusedFallsToTheNextRule) {
    expect_cases({
        {"mask with 2 bits uses the declared length",
         "BI /IM true /W 10 /H 3 /BPC 2 /L 4 ID x EI\nEI", "x EI", "", true},
        {"32 bits", "BI /W 4 /H 1 /CS /G /BPC 32 ID a EI\nEI", "a", "\nEI", true},
        {"3 bits", "BI /W 4 /H 1 /CS /G /BPC 3 ID a EI\nEI", "a", "\nEI", true},
        {"no bits", "BI /W 4 /H 1 /CS /G ID a EI\nEI", "a", "\nEI", true},
        {"16-bit indexed", "BI /W 2 /H 1 /CS [/I /RGB 1 <00>] /BPC 16 ID a EI\nEI", "a", "\nEI",
         true},
        {"three-element indexed", "BI /W 4 /H 1 /CS [/I /RGB 1] /BPC 8 ID a EI\nEI", "a", "\nEI",
         true},
        {"other colour space", "BI /W 4 /H 1 /CS /Lab /BPC 8 ID a EI\nEI", "a", "\nEI", true},
        {"no colour space", "BI /W 4 /H 1 /BPC 8 ID a EI\nEI", "a", "\nEI", true},
        {"keys disagree", "BI /W 4 /Width 5 /H 1 /CS /G /BPC 8 ID a EI\nEI", "a", "\nEI", true},
        {"integer and real disagree", "BI /W 4 /Width 4.0 /H 1 /CS /G /BPC 8 ID a EI\nEI", "a",
         "\nEI", true},
        {"fractional width", "BI /W 4.5 /H 1 /CS /G /BPC 8 ID a EI\nEI", "a", "\nEI", true},
        {"zero height", "BI /W 4 /H 0 /CS /G /BPC 8 ID a EI\nEI", "a", "\nEI", true},
        {"filtered", "BI /W 4 /H 1 /CS /G /BPC 8 /F /Fl ID a EI\nEI", "a", "\nEI", true},
        {"mask flag not boolean", "BI /IM 1 /W 32 /H 1 ID a EI\nEI", "a", "\nEI", true},
        {"mask with 8 bits", "BI /IM true /W 32 /H 1 /BPC 8 ID a EI\nEI", "a", "\nEI", true},
        {"string bits", "BI /W 4 /H 1 /CS /G /BPC (8) ID a EI\nEI", "a", "\nEI", true},
        // Two data bytes "a " then "EI": the white space belongs before EI.
        {"last data byte white, nothing skipped", "BI /W 2 /H 1 /CS /G /BPC 8 ID a EI", "a", "",
         true},
        // The data end must lie before the end of the bytes.
        {"length reaches the end", "BI /W 4 /H 1 /CS /G /BPC 8 ID abcd", "abcd", "", true},
        {"only white space after the data", "BI /W 1 /H 1 /CS /G /BPC 8 ID a \n", "a \n", "", true},
        {"size overflows",
         "BI /W 9223372036854775807 /H 9223372036854775807 /CS /RGB /BPC 16 ID a EI\nEI", "a",
         "\nEI", true},
        {"end offset overflows", "BI /W 9223372036854775807 /H 2 /CS /G /BPC 8 ID a EI\nEI", "a",
         "\nEI", true},
    });
}

TEST(InlineImage, DeclaredLength) {
    expect_cases({
        {"L", "BI /L 4 ID x EI\nEI", "x EI", "", true},
        {"Length", "BI /Length 4 ID x EI\nEI", "x EI", "", true},
        {"whole real", "BI /L 4.0 ID x EI\nEI", "x EI", "", true},
        {"zero", "BI /L 0 ID \nEI x", "", " x", true},
        {"no check on the last data byte", "BI /L 2 ID x EI", "x ", "", true},
        {"negative falls to the scan", "BI /L -1 ID x EI\nEI", "x", "\nEI", true},
        {"EI not after the length", "BI /L 3 ID x EI\nEI", "x", "\nEI", true},
        {"L before Length", "BI /L 4 /Length 1 ID x EI\nEI", "x EI", "", true},
        {"huge", "BI /L 18446744073709551615 ID x EI\nEI", "x", "\nEI", true},
    });
}

TEST(InlineImage, ScanForEI) {
    expect_cases({
        {"hex terminator stays in the data", "BI /F /AHx ID 0A1B>EI Q", "0A1B>", " Q", true},
        {"ascii85 terminator in a filter array", "BI /Filter [/A85 /Fl] ID ab~>EI", "ab~>", "",
         true},
        {"terminator needs the filter", "BI /F /Fl ID 0A1B>EI Q", "0A1B>EI Q", "", true},
        {"binary after EI: extend", "BI /F /DCT ID \xff\xd8 EI \x80\x81\nEI Q",
         "\xff\xd8 EI \x80\x81", " Q", true},
        {"ascii after EI: keep", "BI /F /DCT ID \xff\xd8 EI q\nEI Q", "\xff\xd8", " q\nEI Q", true},
        {"new inline image after EI: keep", "BI /F /DCT ID \xff\xd8 EI \x80 BI /W 1\nEI",
         "\xff\xd8", " \x80 BI /W 1\nEI", true},
        {"BI inside a word does not count", "BI /F /DCT ID \xff EI \x80xBI\nEI", "\xff EI \x80xBI",
         "", true},
        {"no EI: everything is data", "BI /W 1 ID abc", "abc", "", true},
        {"EI glued to data does not end it", "BI ID abEI cd\nEI", "abEI cd", "", true},
        {"separator is any byte", "BI ID\nxy\nEI", "xy", "", true},
    });
}

TEST(InlineImage, DictionaryReading) {
    expect_cases({
        {"dictionary runs to the end", "BI /W 1", "", "", false},
        {"then only a comment", "BI /W 1 % note\n", "", "", false},
        {"bad value, EI found", "BI /W 1 /H junk Q EI x", std::nullopt, " x", true},
        {"bad value, no EI", "BI /W 1 /H junk Q", std::nullopt, "", true},
        {"key not a name", "BI 5 /W 1 ID a\nEI Q", std::nullopt, " Q", true},
        {"IDx is no ID", "BI /W 1 IDx a\nEI", std::nullopt, "", true},
    });
    const InlineImageRead r = read("BI /W 1 /H 3 /W 2 /CS /RGB ID \nEI");
    ASSERT_TRUE(r.image.has_value());
    const auto& entries = r.image->dict.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "W");
    EXPECT_EQ(entries[0].second, Object(2));
    EXPECT_EQ(entries[1].first, "H");
    // Abbreviations are kept as written.
    EXPECT_EQ(entries[2].first, "CS");
    EXPECT_EQ(entries[2].second, Object::name("RGB"));
}

TEST(InlineImage, EndOfImage) {
    struct EndCase {
        const char* what;
        std::string bytes;
        std::size_t start;
        std::string terminator;
        std::optional<ImageEnd> expected;
    };
    const EndCase cases[] = {
        {"EI at the start, then space", "EI x", 0, "", ImageEnd{0, 2}},
        {"EI at the start and end", "EI", 0, "", ImageEnd{0, 2}},
        {"EI at the start glued", "EIx EI", 0, "", ImageEnd{3, 6}},
        {"white space before", "ab\nEI", 0, "", ImageEnd{2, 5}},
        {"glued to data", "abEI", 0, "", std::nullopt},
        {"terminator", "ab>EI", 0, ">", ImageEnd{3, 5}},
        {"terminator needs its length after start", "~>EI", 1, "~>", std::nullopt},
        {"two-byte terminator", "~>EI", 0, "~>", ImageEnd{2, 4}},
        {"followed by a regular byte", "a EIa", 0, "", std::nullopt},
        {"too short", "E", 0, "", std::nullopt},
        {"start past the end", "EI", 5, "", std::nullopt},
    };
    for (const EndCase& c : cases) {
        EXPECT_EQ(end_of_image(base::as_span(c.bytes), c.start, c.terminator), c.expected)
            << c.what;
    }
}

// A stand-in for the interpreter's reader that reports fixed offsets.
InstructionReader reporting(bool is_image, std::optional<ByteRange> data, std::size_t stop) {
    return [=](ByteSpan given) {
        EXPECT_GE(given.size(), 2u);
        EXPECT_EQ(given[0], 'B');
        return FirstInstruction{is_image, data, stop};
    };
}

TEST(InlineImage, ConfirmedByTheInterpreter) {
    //                        0         1
    //                        0123456789012345678901
    const std::string s = "q BI /W 1 ID abc EI\n Q";
    // Offsets relative to "BI" (at 2): data "abc " is [11, 15), stop after "\n ".
    const InlineImageRead r = read(s, reporting(true, ByteRange{11, 15}, 19));
    ASSERT_TRUE(r.image.has_value());
    EXPECT_EQ(text_of(r.image->data), "abc"); // the space before EI is dropped
    EXPECT_EQ(r.resume, 2 + 17u);             // stop reduced over the trailing white space
    EXPECT_FALSE(r.ambiguous);

    // The reader keeps the data as given, without a trailing space to drop.
    const InlineImageRead exact = read(s, reporting(true, ByteRange{11, 14}, 17));
    ASSERT_TRUE(exact.image.has_value());
    EXPECT_EQ(text_of(exact.image->data), "abc");

    struct Refused {
        const char* what;
        InstructionReader reader;
    };
    const Refused refused[] = {
        {"unconnected", {}},
        {"not an inline image", reporting(false, ByteRange{11, 15}, 19)},
        {"data held as a copy", reporting(true, std::nullopt, 19)},
        {"stop past the end", reporting(true, ByteRange{11, 15}, 100)},
        {"stop not after EI", reporting(true, ByteRange{11, 15}, 16)},
        {"stop before the data end", reporting(true, ByteRange{11, 18}, 17)},
    };
    for (const Refused& c : refused) {
        const InlineImageRead f = read(s, c.reader);
        EXPECT_TRUE(f.ambiguous) << c.what;
        ASSERT_TRUE(f.image.has_value()) << c.what;
        EXPECT_EQ(text_of(f.image->data), "abc") << c.what; // found by the scan
    }
}

TEST(InlineImage, ConfirmedWithIncompleteDictionaryIsSkippedNotAmbiguous) {
    const std::string s = "BI /W junk ID abc EI Q";
    const auto reader = reporting(true, ByteRange{14, 17}, 20);
    const InlineImageRead r = read(s, reader);
    EXPECT_FALSE(r.image.has_value());
    EXPECT_FALSE(r.ambiguous);
    EXPECT_EQ(r.resume, 20u);

    const Parsed p = parse_with_limit(base::as_span(s), no_limit, reader);
    ASSERT_EQ(p.ops.size(), 1u);
    EXPECT_EQ(p.ops[0].keyword, "Q");
    EXPECT_EQ(p.skipped, 20u);
    EXPECT_EQ(p.ambiguous_images, 0u);
}

TEST(InlineImage, ContentReaderCountsSkippedAndAmbiguousImages) {
    const std::string s = "q BI /W 1 /H junk ... EI Q BI /L 1 ID x\nEI";
    const Parsed p = parse_with_limit(base::as_span(s), no_limit);
    ASSERT_EQ(p.ops.size(), 3u);
    EXPECT_EQ(p.ops[1].keyword, "Q");
    EXPECT_EQ(p.skipped, s.find(" Q") - 2);
    EXPECT_EQ(p.ambiguous_images, 2u);
    ASSERT_TRUE(p.ops[2].image.has_value());
    EXPECT_EQ(p.ops[2].range.end, s.size());
}

} // namespace
} // namespace quillery::content
