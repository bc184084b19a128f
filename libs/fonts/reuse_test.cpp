#include "fonts/reuse.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "testing/pdf_fixture.hpp"

namespace quillery::fonts {
namespace {

using cos::Array;
using cos::Dict;
using cos::Document;
using cos::Object;
using cos::ObjRef;
using cos::Stream;

const std::string PROGRAM(1234, 'p');
const std::string GLYPHS = "glyph map";
const std::string UNICODE_MAP = "unicode cmap";

Object program_stream(std::string_view data, Object length1, bool ours = true) {
    Dict d{{"Length1", std::move(length1)}};
    if (ours) d.set("QLFullFont", Object(true));
    return Object(Stream::flate(std::move(d), base::as_span(data)));
}

Object plain(Document& doc, std::string_view data) {
    return Object(doc.add(Object(Stream::from_raw(Dict{}, base::to_vector(data)))));
}

// A composite font as embedding writes it; gives the Type0 font's reference.
ObjRef font(Document& doc, ObjRef program, std::string_view base_font = "TestSans",
            bool direct_descendants = false) {
    const ObjRef descriptor = doc.add(Dict{{"FontFile2", Object(program)}});
    Dict cid{{"FontDescriptor", Object(descriptor)}, {"CIDToGIDMap", plain(doc, GLYPHS)}};
    Object descendants = direct_descendants ? Object(cid) : Object(Array{Object(doc.add(cid))});
    return doc.add(Dict{{"BaseFont", Object::name(base_font)},
                        {"DescendantFonts", std::move(descendants)},
                        {"ToUnicode", plain(doc, UNICODE_MAP)}});
}

std::optional<std::string> same(const Document& doc, const Dict& fonts, ProgramMatch& match) {
    return same_resource(doc, fonts, "TestSans", match, base::as_span(GLYPHS),
                         base::as_span(UNICODE_MAP));
}

TEST(ProgramMatchTest, KeyLengthAndData) {
    Document doc = Document::new_empty();
    const ObjRef ours = doc.add(program_stream(PROGRAM, Object(1234)));
    const ObjRef real_length = doc.add(program_stream(PROGRAM, Object(1234.0)));
    const ObjRef indirect_length = doc.add(program_stream(PROGRAM, Object(doc.add(Object(1234)))));
    const ObjRef not_ours = doc.add(program_stream(PROGRAM, Object(1234), false));
    const ObjRef wrong_length = doc.add(program_stream(PROGRAM, Object(1233)));
    const ObjRef other_data = doc.add(program_stream(std::string(1234, 'q'), Object(1234)));
    const ObjRef fractional = doc.add(program_stream(PROGRAM, Object(1234.5)));

    ProgramMatch match(base::as_span(PROGRAM));
    const auto is = [&](ObjRef r) { return match.is(doc, r.num, r.generation, *doc.get(r.num)); };
    EXPECT_TRUE(is(ours));
    EXPECT_TRUE(is(real_length));
    EXPECT_TRUE(is(indirect_length));
    EXPECT_FALSE(is(not_ours));
    EXPECT_FALSE(is(wrong_length));
    EXPECT_FALSE(is(other_data));
    EXPECT_FALSE(is(fractional));
    EXPECT_FALSE(is(ObjRef{1, 0})); // the page tree
    // Only the streams that passed the cheap tests were decoded, each once.
    EXPECT_EQ(match.decodes(), 4u);
    EXPECT_TRUE(is(ours));
    EXPECT_EQ(match.decodes(), 4u);
}

TEST(ProgramMatchTest, AtMostSixteenDecodings) {
    Document doc = Document::new_empty();
    std::vector<ObjRef> others;
    for (std::size_t i = 0; i < MAX_PROGRAM_DECODES; ++i)
        others.push_back(doc.add(program_stream(std::string(1234, char('A' + i)), Object(1234))));
    const ObjRef same_program = doc.add(program_stream(PROGRAM, Object(1234)));
    ProgramMatch match(base::as_span(PROGRAM));
    for (const ObjRef r : others) EXPECT_FALSE(match.is(doc, r.num, 0, *doc.get(r.num)));
    EXPECT_FALSE(match.is(doc, same_program.num, 0, *doc.get(same_program.num)));
    EXPECT_EQ(match.decodes(), MAX_PROGRAM_DECODES);
    ProgramMatch fresh(base::as_span(PROGRAM));
    EXPECT_TRUE(fresh.is(doc, same_program.num, 0, *doc.get(same_program.num)));
}

TEST(SameResource, IdenticalFontsOnly) {
    Document doc = Document::new_empty();
    const ObjRef program = doc.add(program_stream(PROGRAM, Object(1234)));
    const ObjRef subset = doc.add(program_stream(PROGRAM, Object(1234), false));
    Dict fonts{{"F1", Object(font(doc, program))},
               {"QLFul", Object(font(doc, program))},
               {"QLFull0", Object(font(doc, subset))},
               {"QLFull1", Object(font(doc, program, "OtherSans"))},
               {"QLFull2", Object(font(doc, program, "TestSans", true))},
               {"QLFullX", Object(font(doc, program))}};
    ProgramMatch match(base::as_span(PROGRAM));
    EXPECT_EQ(same(doc, fonts, match), "QLFullX");

    // The ToUnicode and glyph data must be exactly the expected bytes.
    EXPECT_FALSE(same_resource(doc, fonts, "TestSans", match, base::as_span(GLYPHS),
                               base::as_span(UNICODE_MAP.substr(1))));
    EXPECT_FALSE(same_resource(doc, fonts, "TestSans", match, base::as_span(GLYPHS + "x"),
                               base::as_span(UNICODE_MAP)));
}

TEST(SameResource, CandidateBudget) {
    Document doc = Document::new_empty();
    const ObjRef program = doc.add(program_stream(PROGRAM, Object(1234)));
    const ObjRef other = doc.add(program_stream(PROGRAM, Object(1234), false));
    const Object wrong(font(doc, other));
    Dict fonts;
    for (std::size_t i = 0; i < MAX_REUSE_CANDIDATES - 1; ++i)
        fonts.set(fmt::format("QLFull{}", i), wrong);
    fonts.set("QLFullLast", Object(font(doc, program)));
    ProgramMatch match(base::as_span(PROGRAM));
    EXPECT_EQ(same(doc, fonts, match), "QLFullLast");
    fonts.remove("QLFullLast");
    fonts.set("QLFullMore", wrong);
    fonts.set("QLFullLast", Object(font(doc, program)));
    ProgramMatch again(base::as_span(PROGRAM));
    EXPECT_FALSE(same(doc, fonts, again));
    // Only the 256th candidate's program was new to the first match.
}

TEST(ExistingProgram, ResourcesThenObjectScan) {
    Document doc = Document::new_empty();
    const ObjRef program = doc.add(program_stream(PROGRAM, Object(1234)));
    ProgramMatch match(base::as_span(PROGRAM));
    Dict none;
    EXPECT_EQ(existing_program(doc, none, match), program); // found by the scan
    Dict fonts{{"QLFull0", Object(font(doc, program))}};
    ProgramMatch second(base::as_span(PROGRAM));
    EXPECT_EQ(existing_program(doc, fonts, second), program);
    const std::string other_program(1234, 'z');
    ProgramMatch other(base::as_span(other_program));
    EXPECT_FALSE(existing_program(doc, fonts, other));
}

TEST(ExistingProgram, GenerationFromTheFile) {
    const std::string compressed = [] {
        const Stream s = Stream::flate(Dict{}, base::as_span(PROGRAM));
        return std::string(base::as_chars(s.data.view()));
    }();
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(7,
                fmt::format("<< /Length1 1234 /QLFullFont true /Filter /FlateDecode /Length {} "
                            ">>\nstream\n{}\nendstream",
                            compressed.size(), compressed),
                3)
        .trailer("/Root 1 0 R");
    const std::string bytes = pdf.build();
    const Document doc = Document::open(base::share(base::to_vector(bytes))).value();
    ProgramMatch match(base::as_span(PROGRAM));
    EXPECT_EQ(existing_program(doc, Dict{}, match), (ObjRef{7, 3}));
}

TEST(StreamIs, DecodedBytesWithinTheExpectedLength) {
    Document doc = Document::new_empty();
    const Object s = plain(doc, "abc");
    EXPECT_TRUE(stream_is(doc, &s, base::as_span(std::string_view("abc"))));
    EXPECT_FALSE(stream_is(doc, &s, base::as_span(std::string_view("ab"))));
    EXPECT_FALSE(stream_is(doc, &s, base::as_span(std::string_view("abcd"))));
    EXPECT_FALSE(stream_is(doc, nullptr, base::as_span(std::string_view("abc"))));
    const Object name = Object::name("Identity");
    EXPECT_FALSE(stream_is(doc, &name, base::as_span(std::string_view("abc"))));
}

TEST(Written, ShapeOfAResourceEntry) {
    Document doc = Document::new_empty();
    const ObjRef program = doc.add(program_stream(PROGRAM, Object(1234)));
    const auto w = written(doc, "QLFull\xFF", Object(font(doc, program)));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name, "QLFull\xEF\xBF\xBD");
    EXPECT_EQ(w->program, Object(program));
    EXPECT_FALSE(written(doc, "QLFull0", Object(font(doc, program, "TestSans", true))));
    // A direct program stream is not ours.
    const ObjRef descriptor = doc.add(Dict{{"FontFile2", program_stream(PROGRAM, Object(1234))}});
    const ObjRef cid = doc.add(Dict{{"FontDescriptor", Object(descriptor)}});
    const ObjRef type0 = doc.add(Dict{{"DescendantFonts", Object(Array{Object(cid)})}});
    EXPECT_FALSE(written(doc, "QLFull0", Object(type0)));
}

} // namespace
} // namespace quillery::fonts
