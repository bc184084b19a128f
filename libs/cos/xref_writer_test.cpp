#include "cos/xref_writer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "cos/parser.hpp"
#include "cos/security.hpp"
#include "cos/writer.hpp"
#include "crypt/create.hpp"

namespace quillery::cos {
namespace {

std::string text(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

IndirectObject parse_at(const ByteVector& out, std::size_t offset) {
    auto io = parse_indirect_in(ByteSpan(out), nullptr, offset, LengthResolver{}, nullptr);
    EXPECT_TRUE(io) << io.error().text();
    return io ? std::move(*io) : IndirectObject{};
}

ByteVector decoded(const Object& o) {
    auto d = o.as_stream()->decoded_within(max_decoded_size);
    EXPECT_TRUE(d) << d.error().text();
    return d ? *d : ByteVector{};
}

TEST(ObjectStreamBatch, FillsStreamsOfAHundredNumberedOnFromTheNextNumber) {
    const WriteSecurity clear;
    ObjectStreamBatch batch(clear, 6);
    Rows rows;
    ByteVector out;
    std::uint32_t next = 251;
    for (std::uint32_t n = 1; n <= 250; ++n) {
        const std::string body = fmt::format("({})", n);
        ASSERT_TRUE(batch.add(n, base::as_span(body), next, rows, out));
    }
    ASSERT_TRUE(batch.flush(next, rows, out));
    EXPECT_EQ(next, 254u);
    EXPECT_EQ(rows.at(1), Row::compressed(251, 0));
    EXPECT_EQ(rows.at(100), Row::compressed(251, 99));
    EXPECT_EQ(rows.at(101), Row::compressed(252, 0));
    EXPECT_EQ(rows.at(250), Row::compressed(253, 49));
    for (std::uint32_t s : {251u, 252u, 253u}) {
        const Row r = rows.at(s);
        ASSERT_EQ(r.kind, Row::Kind::InUse);
        const IndirectObject io = parse_at(out, r.offset);
        EXPECT_EQ(io.ref.num, s);
        const Dict& d = io.object.as_stream()->dict;
        EXPECT_EQ(d.name("Type"), "ObjStm");
        EXPECT_EQ(d.integer("N"), s == 253 ? 50 : 100);
        EXPECT_EQ(d.name("Filter"), "FlateDecode");
        // Type, N, First, Filter, Length in that order.
        std::vector<std::string> keys;
        for (const auto& [k, v] : d) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"Type", "N", "First", "Filter", "Length"}));
    }
    // An empty batch writes nothing.
    const std::size_t size = out.size();
    ASSERT_TRUE(batch.flush(next, rows, out));
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(next, 254u);
}

TEST(ObjectStreamBatch, HeaderPairsCountTheLineFeedAfterEachObject) {
    const WriteSecurity clear;
    ObjectStreamBatch batch(clear, 6);
    Rows rows;
    ByteVector out;
    std::uint32_t next = 7;
    ASSERT_TRUE(batch.add(5, base::as_span(std::string_view("(ten bytes)").substr(0, 10)), next,
                          rows, out));
    ASSERT_TRUE(batch.add(6, base::as_span(std::string_view("null")), next, rows, out));
    ASSERT_TRUE(batch.flush(next, rows, out));
    const IndirectObject io = parse_at(out, rows.at(7).offset);
    const std::string content = text(decoded(io.object));
    EXPECT_EQ(content, "5 0 6 11 (ten bytes\nnull\n");
    EXPECT_EQ(io.object.as_stream()->dict.integer("First"), 9);
}

TEST(ObjectStreamBatch, AnObjectPastTheSizeLimitGetsAStreamOfItsOwn) {
    const WriteSecurity clear;
    ObjectStreamBatch batch(clear, 1);
    Rows rows;
    ByteVector out;
    std::uint32_t next = 10;
    const std::string small = "(small)";
    const std::string big = "(" + std::string(object_stream_data_limit, 'x') + ")";
    ASSERT_TRUE(batch.add(1, base::as_span(small), next, rows, out));
    ASSERT_TRUE(batch.add(2, base::as_span(big), next, rows, out));
    ASSERT_TRUE(batch.add(3, base::as_span(small), next, rows, out));
    ASSERT_TRUE(batch.flush(next, rows, out));
    EXPECT_EQ(rows.at(1), Row::compressed(10, 0));
    EXPECT_EQ(rows.at(2), Row::compressed(11, 0));
    EXPECT_EQ(rows.at(3), Row::compressed(12, 0));
    EXPECT_EQ(next, 13u);

    // One byte below the limit still joins a non-empty batch.
    ObjectStreamBatch joined(clear, 1);
    Rows rows2;
    ByteVector out2;
    std::uint32_t next2 = 10;
    const std::string fits(object_stream_data_limit - 1 - (small.size() + 1), 'y');
    ASSERT_TRUE(joined.add(1, base::as_span(small), next2, rows2, out2));
    ASSERT_TRUE(joined.add(2, base::as_span(fits), next2, rows2, out2));
    EXPECT_EQ(rows2.at(2), Row::compressed(10, 1));
    // ... and its line feed brings the data to the limit: flushed at once.
    EXPECT_EQ(joined.count(), 0u);
}

TEST(ObjectStreamBatch, RefusesTheLastObjectNumber) {
    const WriteSecurity clear;
    ObjectStreamBatch batch(clear, 6);
    Rows rows;
    ByteVector out;
    std::uint32_t next = 4294967295u;
    ASSERT_TRUE(batch.add(1, base::as_span(std::string_view("1")), next, rows, out));
    const auto r = batch.flush(next, rows, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "syntax error at byte 0: too many objects to save");
    EXPECT_TRUE(out.empty());
}

TEST(ObjectStreamBatch, EncryptedAsAWholeUnderItsOwnNumber) {
    crypt::EncryptionRequest request;
    request.level = crypt::EncryptionLevel::Aes128;
    request.user_password = "u";
    const auto handler = std::make_shared<const crypt::SecurityHandler>(
        crypt::create(request, base::as_span(std::string_view("0123456789abcdef"))));
    WriteSecurity security{handler, 3, security::encrypt_new, true};
    ObjectStreamBatch batch(security, 6);
    Rows rows;
    ByteVector out;
    std::uint32_t next = 8;
    ASSERT_TRUE(batch.add(5, base::as_span(std::string_view("(secret)")), next, rows, out));
    ASSERT_TRUE(batch.flush(next, rows, out));
    EXPECT_EQ(text(out).find("secret"), std::string::npos);
    const IndirectObject io = parse_at(out, rows.at(8).offset);
    const Object plain = security::walk(io.object, *handler, 8, 0, security::decrypt);
    EXPECT_EQ(text(decoded(plain)), "5 0 (secret)\n");
}

TEST(XrefTableWriter, SubsectionsHeadEntryAndEmptyTable) {
    struct Case {
        const char* what;
        TableEntries entries;
        bool head;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"runs",
         {{3, {10, 0, true}}, {4, {20, 0, true}}, {5, {0, 1, false}}, {9, {99, 2, true}}},
         false,
         "xref\n3 3\n0000000010 00000 n \n0000000020 00000 n \n0000000000 00001 f \n9 1\n"
         "0000000099 00002 n \n"},
        {"head",
         {{1, {15, 0, true}}, {2, {30, 0, true}}, {3, {45, 0, true}}},
         true,
         "xref\n0 4\n0000000000 65535 f \n0000000015 00000 n \n0000000030 00000 n \n"
         "0000000045 00000 n \n"},
        {"empty", {}, false, "xref\n0 0\n"},
        {"only head", {}, true, "xref\n0 1\n0000000000 65535 f \n"},
    };
    for (const Case& c : cases) {
        ByteVector out;
        write_xref_table(out, c.entries, c.head);
        EXPECT_EQ(text(out), c.expected) << c.what;
    }
}

struct DecodedXref {
    Dict dict;
    std::vector<std::vector<std::uint64_t>> rows; // type, field 2, field 3
};

DecodedXref decode_xref(const ByteVector& out, std::size_t offset) {
    const IndirectObject io = parse_at(out, offset);
    DecodedXref x;
    x.dict = io.object.as_stream()->dict;
    const ByteVector data = decoded(io.object);
    const std::vector<std::int64_t> w = ints_skipping(*x.dict.get("W")->as_array());
    const std::size_t width = static_cast<std::size_t>(w[0] + w[1] + w[2]);
    for (std::size_t at = 0; at + width <= data.size(); at += width) {
        std::vector<std::uint64_t> row;
        std::size_t p = at;
        for (std::int64_t f : w) {
            std::uint64_t v = 0;
            for (std::int64_t i = 0; i < f; ++i) v = (v << 8) | data[p++];
            row.push_back(v);
        }
        x.rows.push_back(row);
    }
    return x;
}

TEST(XrefStreamWriter, FullFileRowsWidthsIndexAndTail) {
    ByteVector out(100, ' ');
    Dict trailer{{"Root", Object(ObjRef{1, 0})}};
    Rows rows{{1, Row::in_use(0, 15)},
              {2, Row::compressed(4, 0)},
              {3, Row::compressed(4, 1)},
              {4, Row::in_use(0, 60)}};
    write_xref_stream_at_level(out, 0, trailer, rows, 5, 6);
    const DecodedXref x = decode_xref(out, 100);
    EXPECT_EQ(x.dict.integer("Size"), 5 + 1);
    EXPECT_EQ(trailer.integer("Size"), 6);
    EXPECT_EQ(serialized(*x.dict.get("W")), "[1 1 2]");
    EXPECT_EQ(serialized(*x.dict.get("Index")), "[0 6]");
    EXPECT_EQ(serialized(*x.dict.get("DecodeParms")), "<</Predictor 12/Columns 4>>");
    EXPECT_EQ(x.dict.reference("Root"), (ObjRef{1, 0}));
    const std::vector<std::vector<std::uint64_t>> expected = {
        {0, 0, 65535}, {1, 15, 0}, {2, 4, 0}, {2, 4, 1}, {1, 60, 0}, {1, 100, 0}};
    EXPECT_EQ(x.rows, expected);
    EXPECT_TRUE(text(out).ends_with("endobj\n\nstartxref\n100\n%%EOF\n"));
}

TEST(XrefStreamWriter, WidthsFollowTheLargestValues) {
    struct Case {
        std::uint64_t offset;
        bool prev;
        const char* widths;
    };
    for (const Case& c : {Case{1000, false, "[1 2 2]"}, Case{70000, false, "[1 3 2]"},
                          Case{70000, true, "[1 3 1]"}, Case{1ULL << 32, true, "[1 5 1]"}}) {
        ByteVector out;
        Dict trailer;
        if (c.prev) trailer.set("Prev", Object(10));
        write_xref_stream_at_level(out, c.offset, trailer, {{1, Row::in_use(0, 5)}}, 2, 6);
        const DecodedXref x = decode_xref(out, 0);
        EXPECT_EQ(serialized(*x.dict.get("W")), c.widths) << c.offset;
        // An update section has no row 0.
        EXPECT_EQ(serialized(*x.dict.get("Index")), c.prev ? "[1 2]" : "[0 3]");
        EXPECT_EQ(x.rows.back()[1], c.offset);
    }
}

TEST(XrefStreamWriter, UpFilterRowsAreDifferencesOfTheRowAbove) {
    ByteVector out;
    Dict trailer{{"Prev", Object(1)}};
    write_xref_stream_at_level(
        out, 0, trailer,
        {{3, Row::in_use(0, 7)}, {4, Row::in_use(0, 7)}, {5, Row::in_use(0, 7)}, {9, Row::free(1)}},
        20, 0);
    const IndirectObject io = parse_at(out, 0);
    EXPECT_EQ(serialized(*io.object.as_stream()->dict.get("Index")), "[3 3 9 1 20 1]");
    // Level 0 stores: the zlib data holds the filtered rows in clear.
    auto raw = filters::flate::inflate_raw(io.object.as_stream()->data.view().subspan(2), 1 << 20);
    ASSERT_TRUE(raw);
    const ByteVector expected = {2, 1, 7, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 255, 249, 1, 2, 1, 0, 255};
    EXPECT_EQ(*raw, expected);
}

} // namespace
} // namespace quillery::cos
