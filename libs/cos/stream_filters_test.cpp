#include "cos/stream_filters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using filters::Filter;
using Kind = filters::Filter::Kind;

// A document whose object 5 is a dictionary with `entries`, with objects 10
// to 13 to refer to.
Document doc_with(const std::string& entries) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(5, "<< " + entries + " >>");
    pdf.object(10, "/FlateDecode");
    pdf.object(11, "<< /Predictor 12 /Columns 4 >>");
    pdf.object(12, "[10 0 R /ASCIIHexDecode]");
    pdf.object(13, "7");
    pdf.trailer("/Root 1 0 R");
    auto doc = fixtures::open(pdf.build());
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

struct Case {
    const char* name;
    std::string entries;
    FilterKeys keys;
    // Expected kinds, and the columns of each stage's parameters.
    std::vector<Kind> kinds;
    std::vector<std::int64_t> columns;
};

TEST(ResolvedStreamFilters, ResolvesEveryShapeThroughTheDocument) {
    const Case cases[] = {
        {"none", "", FilterKeys::Stream, {}, {}},
        {"null filter", "/Filter null", FilterKeys::Stream, {}, {}},
        {"name", "/Filter /FlateDecode", FilterKeys::Stream, {Kind::FlateDecode}, {1}},
        {"name by reference", "/Filter 10 0 R", FilterKeys::Stream, {Kind::FlateDecode}, {1}},
        {"array by reference",
         "/Filter 12 0 R /DecodeParms [11 0 R]",
         FilterKeys::Stream,
         {Kind::FlateDecode, Kind::ASCIIHexDecode},
         {4, 1}},
        {"parameters by reference",
         "/Filter /LZWDecode /DecodeParms 11 0 R",
         FilterKeys::Stream,
         {Kind::LZWDecode},
         {4}},
        {"parameter value by reference",
         "/Filter /Fl /DecodeParms << /Columns 13 0 R >>",
         FilterKeys::Stream,
         {Kind::FlateDecode},
         {7}},
        {"missing parameters by position",
         "/Filter [/AHx /Fl] /DecodeParms [null 11 0 R]",
         FilterKeys::Stream,
         {Kind::ASCIIHexDecode, Kind::FlateDecode},
         {1, 4}},
        {"Crypt keeps its position",
         "/Filter [/Crypt /Fl] /DecodeParms [<< /Name /Identity >> 11 0 R]",
         FilterKeys::Stream,
         {Kind::FlateDecode},
         {4}},
        {"inline abbreviations first",
         "/F /AHx /Filter /Fl /DP << /Columns 3 >>",
         FilterKeys::InlineImage,
         {Kind::ASCIIHexDecode},
         {3}},
        {"inline full keys",
         "/Filter [/Fl /DCT] /DecodeParms [<< /Columns 2 >> null]",
         FilterKeys::InlineImage,
         {Kind::FlateDecode, Kind::DCTDecode},
         {2, 1}},
        {"an image's file /F is not a filter",
         "/F (photo.jpg) /Filter /DCTDecode",
         FilterKeys::InlineImage,
         {Kind::DCTDecode},
         {1}},
        {"stream keys ignore abbreviations", "/F /AHx", FilterKeys::Stream, {}, {}},
    };
    for (const Case& c : cases) {
        const Document doc = doc_with(c.entries);
        const SharedObject object = doc.get(5);
        const auto got = stream_filters(&doc, *object->as_dict(), c.keys);
        ASSERT_TRUE(got.readable) << c.name;
        ASSERT_EQ(got.stages.size(), c.kinds.size()) << c.name;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(got.stages[i].filter.kind(), c.kinds[i]) << c.name << " stage " << i;
            EXPECT_EQ(got.stages[i].params.columns, c.columns[i]) << c.name << " stage " << i;
        }
    }
}

TEST(ResolvedStreamFilters, UnreadableFilterEntriesAreErrors) {
    for (const std::string entries : {"/Filter 13 0 R", "/Filter [/Fl 13 0 R]", "/Filter 99 0 R",
                                      "/Filter 5", "/Filter [/Fl 5]"}) {
        const Document doc = doc_with(entries);
        EXPECT_FALSE(stream_filters(&doc, *doc.get(5)->as_dict()).readable) << entries;
    }
}

TEST(ResolvedStreamFilters, WithoutADocumentAReferenceIsUnreadable) {
    const Document doc = doc_with("/Filter 10 0 R /DecodeParms [11 0 R]");
    const Dict& dict = *doc.get(5)->as_dict();
    EXPECT_FALSE(stream_filters(nullptr, dict).readable);
    const Document parms = doc_with("/Filter [/Fl] /DecodeParms [11 0 R]");
    const auto got = stream_filters(nullptr, *parms.get(5)->as_dict());
    ASSERT_TRUE(got.readable);
    EXPECT_EQ(got.stages.at(0).params.columns, 1); // the parameters could not be loaded
}

TEST(ResolvedStreamFilters, StopsBeforeALastImageCodec) {
    const Document doc = doc_with("/Filter [/AHx /DCTDecode] /DecodeParms [null 11 0 R]");
    const auto got = stream_filters(&doc, *doc.get(5)->as_dict());
    ASSERT_TRUE(got.readable);
    EXPECT_TRUE(got.ends_in_codec());
    EXPECT_EQ(got.general().size(), 1u);
    EXPECT_EQ(got.chain().size(), 2u);
    ASSERT_NE(got.stages.back().parms, nullptr);
    EXPECT_EQ(got.stages.back().parms->integer("Columns"), 4);

    // The general filters decode; the codec is left to the caller.
    const Stream stream = Stream::from_raw(*doc.get(5)->as_dict(), ByteVector{'4', '1', '>'});
    const CountedDecode before =
        decode_stream(&doc, stream, DecodeRequest{.until = DecodeUntil::ImageCodec});
    ASSERT_TRUE(before.result.has_value());
    EXPECT_EQ(*before.result, ByteVector{'A'});
    EXPECT_FALSE(decode_stream(&doc, stream).result.has_value());
}

} // namespace
} // namespace quillery::cos
