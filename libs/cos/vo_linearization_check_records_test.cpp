// The checker's reading layer: records at exact offsets, the integer reader,
// the reference collector, and the bit-level hint table decoders.
#include "cos/vo_linearization_check_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery::cos::linearization {
namespace {

std::string message(const CosError& e) {
    return e.text();
}

template <class T>
std::string outcome(const CosResult<T>& r) {
    return r ? std::string("ok") : message(r.error());
}

CosResult<Record> read(const std::string& text, std::uint64_t offset, const Entries& entries = {}) {
    return read_record(base::as_span(text), offset, entries);
}

// ---- read_record ----

TEST(LinearizationRecord, HeaderMustStartExactly) {
    const std::string text = "  12 0 obj\n(x)\nendobj\n";
    struct Case {
        std::uint64_t offset;
        const char* expected;
    };
    for (const Case c :
         {Case{2, "ok"},
          Case{3, "fast web view: xref offset is not the exact start of an object header"},
          Case{1, "fast web view: xref offset is not the exact start of an object header"},
          Case{text.size(),
               "fast web view: xref offset is not the exact start of an object header"},
          Case{1000, "fast web view: xref offset is not the exact start of an object header"}}) {
        EXPECT_EQ(outcome(read(text, c.offset)), c.expected) << c.offset;
    }
    const auto rec = read(text, 2);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->num, 12u);
    EXPECT_EQ(rec->generation, 0u);
    EXPECT_EQ(rec->start, 2u);
    EXPECT_EQ(rec->end, text.size());
    EXPECT_EQ(rec->object, Object::string("x"));
}

TEST(LinearizationRecord, HeaderAndBodyRefusals) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const Case c : {
             Case{"4294967295 65535 obj null endobj", "ok"},
             Case{"4294967296 0 obj null endobj", "fast web view: object number exceeds 32 bits"},
             Case{"1 65536 obj null endobj", "fast web view: invalid object generation"},
             Case{"1 -1 obj null endobj", "fast web view: expected a nonnegative integer"},
             Case{"1 0 R null endobj",
                  "fast web view: xref offset does not point to an indirect object"},
             Case{"1 0 objx null endobj",
                  "fast web view: xref offset does not point to an indirect object"},
             Case{"1 0 obj null", "fast web view: missing endobj at exact object boundary"},
             Case{"1 0 obj null null endobj",
                  "fast web view: missing endobj at exact object boundary"},
             Case{"1 0 obj (open endobj", "syntax error at byte 20: unterminated string"},
             Case{"1 0 obj %c\n+7 endobj", "ok"},
         }) {
        EXPECT_EQ(outcome(read(c.text, 0)), c.expected) << c.text;
    }
}

TEST(LinearizationRecord, StreamLayout) {
    struct Case {
        std::string text;
        const char* expected;
        std::string data = {};
    };
    const std::vector<Case> cases = {
        {"1 0 obj <</Length 3>> stream\nabc\nendstream endobj", "ok", "abc"},
        {"1 0 obj <</Length 3>> stream\r\nabc endstream endobj", "ok", "abc"},
        {"1 0 obj <</Length 3>> stream\rabc endstream endobj", "ok", "abc"},
        {"1 0 obj <</Length 3>> stream abc endstream endobj",
         "fast web view: stream keyword is not followed by an end-of-line"},
        {"1 0 obj <</Length 3>> stream",
         "fast web view: stream keyword is not followed by an end-of-line"},
        {"1 0 obj <<>> stream\nabc endstream endobj",
         "fast web view: stream length must be an integer or indirect integer"},
        {"1 0 obj <</Length 3.0>> stream\nabc endstream endobj",
         "fast web view: stream length must be an integer or indirect integer"},
        {"1 0 obj <</Length -1>> stream\nabc endstream endobj",
         "fast web view: negative stream length"},
        {"1 0 obj <</Length 99>> stream\nabc endstream endobj",
         "fast web view: stream payload exceeds file length"},
        // Short of "endstream" by white space or a comment only.
        {"1 0 obj <</Length 2>> stream\nab \n%x\nendstream endobj", "ok", "ab"},
        {"1 0 obj <</Length 2>> stream\nabc endstream endobj",
         "fast web view: declared stream length does not end at endstream"},
        {"1 0 obj <</Length 6>> stream\nabc endstream endobj",
         "fast web view: declared stream length does not end at endstream"},
        {"1 0 obj <</Length 3>> stream\nabc endstream",
         "fast web view: missing endobj at exact object boundary"},
        // A dictionary without "stream" is an object of its own.
        {"1 0 obj <</Length 3>> endobj", "ok"},
    };
    for (const Case& c : cases) {
        const auto rec = read(c.text, 0);
        EXPECT_EQ(outcome(rec), c.expected) << c.text;
        if (rec && !c.data.empty()) {
            ASSERT_NE(rec->object.as_stream(), nullptr) << c.text;
            EXPECT_EQ(rec->object.as_stream()->data.chars(), c.data) << c.text;
            EXPECT_FALSE(rec->length_ref);
        }
    }
}

TEST(LinearizationRecord, IndirectLengthThroughEntries) {
    const std::string stream = "1 0 obj <</Length 2 0 R>> stream\nabc\nendstream endobj\n";
    struct Case {
        std::string length_object;
        std::uint16_t entry_generation;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"2 0 obj 3 endobj", 0, "ok"},
        {"2 0 obj %c\n+3 endobj", 0, "ok"},
        {"2 0 obj 3 endobj", 1, "fast web view: missing indirect stream length"},
        {"3 0 obj 3 endobj", 0, "fast web view: invalid indirect stream length object"},
        {"2 1 obj 3 endobj", 0, "fast web view: invalid indirect stream length object"},
        {"2 0 3 endobj", 0, "fast web view: invalid indirect stream length object"},
        {"2 0 obj 3.0 endobj", 0, "fast web view: expected a nonnegative integer"},
        {"2 0 obj 3", 0, "fast web view: invalid indirect stream length value"},
        {"4294967298 0 obj 3 endobj", 0, "fast web view: object number exceeds 32 bits"},
    };
    for (const Case& c : cases) {
        const std::string text = stream + c.length_object;
        const Entries entries{{2, Entry{stream.size(), c.entry_generation}}};
        const auto rec = read(text, 0, entries);
        EXPECT_EQ(outcome(rec), c.expected) << c.length_object;
        if (rec) {
            EXPECT_EQ(rec->length_ref, (ObjRef{2, 0}));
            EXPECT_EQ(rec->object.as_stream()->data.chars(), "abc");
        }
    }
    // Without entries, as for the parameter dictionary, nothing resolves.
    EXPECT_EQ(outcome(read(stream + "2 0 obj 3 endobj", 0)),
              "fast web view: missing indirect stream length");
    // An entry offset beyond the file is clipped to its end.
    EXPECT_EQ(outcome(read(stream, 0, {{2, Entry{100000, 0}}})),
              "fast web view: expected a nonnegative integer");
}

TEST(LinearizationRecord, EndStopsAtComment) {
    const std::string text = "1 0 obj null endobj\n\n%c\n2 0 obj";
    const auto rec = read(text, 0);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->end, text.find('%'));
}

// ---- integer, object_number ----

TEST(LinearizationInteger, UnsignedDecimalTokensOnly) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    for (const Case c :
         {Case{"42", 42}, Case{"+7", 7}, Case{"007", 7}, Case{" %c\n 12 ", 12},
          Case{"18446744073709551615", 18446744073709551615ull}, Case{"18446744073709551616", {}},
          Case{"-1", {}}, Case{"+", {}}, Case{"-", {}}, Case{"", {}}, Case{"5.0", {}},
          Case{"1e3", {}}, Case{"12abc", {}}, Case{"++1", {}}, Case{"(1)", {}}, Case{"\xff", {}}}) {
        const std::string text = c.text;
        Lexer lex(base::as_span(text));
        const auto v = integer(lex);
        if (c.value) {
            ASSERT_TRUE(v) << c.text;
            EXPECT_EQ(*v, *c.value) << c.text;
        } else {
            ASSERT_FALSE(v) << c.text;
            EXPECT_EQ(message(v.error()), "fast web view: expected a nonnegative integer");
        }
    }
    EXPECT_EQ(object_number(4294967295u).value(), 4294967295u);
    EXPECT_EQ(message(object_number(4294967296u).error()),
              "fast web view: object number exceeds 32 bits");
}

TEST(LinearizationAdd, RefusesOverflow) {
    EXPECT_EQ(add(1, 2).value(), 3u);
    EXPECT_EQ(add(UINT64_MAX - 1, 1).value(), UINT64_MAX);
    EXPECT_EQ(message(add(UINT64_MAX, 1).error()), "fast web view: linearization offset overflow");
}

// ---- references, record, dictionary ----

TEST(LinearizationReferences, DocumentOrderAndThumb) {
    const std::string text = "<</A 1 0 R /Thumb 2 0 R /K [3 0 R <</Thumb 4 0 R>>] /D 1 0 R>>";
    Lexer lex(base::as_span(text));
    const Object page = lex.object().value();
    std::vector<ObjRef> all, without_thumb, nested;
    references(page, false, all);
    references(page, true, without_thumb);
    EXPECT_EQ(all, (std::vector<ObjRef>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 0}}));
    // Only the top level's /Thumb is left out.
    EXPECT_EQ(without_thumb, (std::vector<ObjRef>{{1, 0}, {3, 0}, {4, 0}, {1, 0}}));
    references(Object(Array{page}), true, nested);
    EXPECT_EQ(nested, all);
    // A stream's dictionary is walked, never its data; Thumb stays in.
    Stream s = Stream::from_raw(Dict{{"Thumb", Object(ObjRef{5, 0})}},
                                base::ByteVector{'6', ' ', '0', ' ', 'R'});
    std::vector<ObjRef> from_stream;
    references(Object(s), true, from_stream);
    EXPECT_EQ(from_stream, (std::vector<ObjRef>{{5, 0}}));
}

TEST(LinearizationLookup, ExactReferenceAndDictionary) {
    const std::string text = "3 1 obj [1] endobj 4 0 obj <</Length 0>> stream\n\nendstream endobj";
    ObjectTable table;
    table.emplace(3, read(text, 0).value());
    table.emplace(4, read(text, text.find("4 0 obj")).value());
    EXPECT_TRUE(record(table, {3, 1}));
    EXPECT_EQ(message(record(table, {3, 0}).error()),
              "fast web view: missing exact reference 3 0 R");
    EXPECT_EQ(message(record(table, {12, 0}).error()),
              "fast web view: missing exact reference 12 0 R");
    EXPECT_EQ(message(dictionary(table, {3, 1}).error()), "fast web view: expected dictionary");
    EXPECT_TRUE(dictionary(table, {4, 0})); // a stream's dictionary
}

// ---- Bits ----

// Bit fields, most significant bit first, for building tables by hand.
class BitWriter {
public:
    BitWriter& put(std::uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
            ++bit_;
        }
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t bit_ = 0;
};

TEST(LinearizationBits, ReadWidthsAndBounds) {
    const std::vector<std::uint8_t> data{0b1011'0010, 0xFF, 0x00, 0x01};
    Bits bits(data);
    EXPECT_EQ(bits.read(0).value(), 0u);
    EXPECT_EQ(bits.position(), 0u);
    EXPECT_EQ(bits.read(3).value(), 0b101u);
    EXPECT_EQ(bits.read(7).value(), 0b1001011u); // across a byte boundary
    EXPECT_EQ(message(bits.read(33).error()),
              "fast web view: truncated hint table or invalid bit width");
    EXPECT_EQ(message(bits.read(23).error()),
              "fast web view: truncated hint table or invalid bit width");
    EXPECT_EQ(bits.position(), 10u);                               // refused reads do not move
    EXPECT_EQ(bits.read(22).value(), 0b111111'00000000'00000001u); // the last bit of the table
    EXPECT_FALSE(bits.read(1));
    Bits whole(data);
    EXPECT_EQ(whole.read(32).value(), 0xB2FF0001u);
}

TEST(LinearizationBits, WidthColumnAndFinish) {
    const std::vector<std::uint8_t> wide{0x00, 0x21};
    EXPECT_EQ(message(Bits(wide).width().error()), "fast web view: hint width exceeds 32 bits");
    const std::vector<std::uint8_t> w32{0x00, 0x20};
    EXPECT_EQ(Bits(w32).width().value(), 32u);

    const std::vector<std::uint8_t> data{0x12, 0x34};
    Bits bits(data);
    EXPECT_EQ(bits.column(2, 4, 10).value(), (std::vector<std::uint64_t>{11, 12}));
    EXPECT_EQ(bits.column(0, 32, 5).value(), std::vector<std::uint64_t>{});
    EXPECT_EQ(bits.column(1, 8, 0).value(), std::vector<std::uint64_t>{0x34});
    EXPECT_TRUE(bits.finish());
    // A count above the table's byte length is refused before reading, also
    // for width 0.
    Bits zero(data);
    EXPECT_EQ(zero.column(2, 0, 1).value(), (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(message(zero.column(3, 0, 1).error()),
              "fast web view: hint count exceeds available table bytes");
    EXPECT_EQ(message(zero.column(2, 9, 0).error()),
              "fast web view: truncated hint table or invalid bit width");
    Bits sum(data);
    EXPECT_EQ(message(sum.column(1, 4, UINT64_MAX).error()),
              "fast web view: linearization offset overflow");

    struct Case {
        std::vector<std::uint8_t> bytes;
        unsigned read;
        bool ok;
    };
    for (const Case& c : {Case{{0xF0}, 4, true}, Case{{0xF8}, 4, false},
                          Case{{0xF0, 0x00}, 4, false}, Case{{0xF0}, 8, true}, Case{{}, 0, true}}) {
        Bits b(c.bytes);
        ASSERT_TRUE(b.read(c.read));
        const auto f = b.finish();
        EXPECT_EQ(f.has_value(), c.ok) << c.bytes.size() << " " << c.read;
        if (!f) {
            EXPECT_EQ(message(f.error()),
                      "fast web view: unexpected trailing bytes or nonzero hint padding");
        }
    }
}

// ---- page offset hint table ----

struct PageTable {
    std::uint64_t least_objects = 2, first_position = 500, least_length = 100;
    std::uint64_t least_content_offset = 0, least_content_length = 10;
    unsigned objects_width = 3, length_width = 5, offset_width = 2, content_width = 3;
    unsigned count_width = 2, id_width = 3, numerator_width = 1, denominator = 4;
    std::vector<std::uint64_t> objects{0, 1}, lengths{0, 7}, offsets{1, 0}, contents{3, 0};
    std::vector<std::vector<std::uint64_t>> shared{{}, {2, 5}};

    std::vector<std::uint8_t> bytes() const {
        BitWriter w;
        w.put(least_objects, 32).put(first_position, 32).put(objects_width, 16);
        w.put(least_length, 32)
            .put(length_width, 16)
            .put(least_content_offset, 32)
            .put(offset_width, 16);
        w.put(least_content_length, 32)
            .put(content_width, 16)
            .put(count_width, 16)
            .put(id_width, 16);
        w.put(numerator_width, 16).put(denominator, 16);
        for (auto v : objects) w.put(v, objects_width);
        for (auto v : lengths) w.put(v, length_width);
        for (const auto& s : shared) w.put(s.size(), count_width);
        for (const auto& s : shared)
            for (auto id : s) w.put(id, id_width);
        for (const auto& s : shared)
            for (std::size_t i = 0; i < s.size(); ++i) w.put(1, numerator_width);
        for (auto v : offsets) w.put(v, offset_width);
        for (auto v : contents) w.put(v, content_width);
        return w.bytes();
    }
};

TEST(LinearizationPageHints, DecodesNarrowColumns) {
    const PageTable table;
    const auto hints = page_hints(table.bytes(), 2);
    ASSERT_TRUE(hints) << message(hints.error());
    EXPECT_EQ(hints->objects, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(hints->lengths, (std::vector<std::uint64_t>{100, 107}));
    EXPECT_EQ(hints->shared, (std::vector<std::vector<std::uint32_t>>{{}, {2, 5}}));
    EXPECT_EQ(hints->content_offsets, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(hints->content_lengths, (std::vector<std::uint64_t>{13, 10}));
    EXPECT_EQ(hints->first_page_position, 500u);
}

TEST(LinearizationPageHints, Refusals) {
    struct Case {
        const char* name;
        std::function<void(PageTable&)> change;
        const char* expected;
        std::uint64_t pages = 2;
    };
    const std::vector<Case> cases = {
        {"denominator 0", [](PageTable& t) { t.denominator = 0; },
         "shared-reference fraction denominator is zero"},
        {"first page lists shared",
         [](PageTable& t) {
             t.shared = {{1}, {2, 5}};
         },
         "first page must have zero shared-reference hints"},
        {"least objects not least",
         [](PageTable& t) {
             t.objects = {1, 1};
         },
         "page hint header minima disagree with actual decoded entries"},
        {"least objects 0",
         [](PageTable& t) {
             t.least_objects = 0;
             t.objects = {0, 0};
         },
         "page hint header minima disagree with actual decoded entries"},
        {"least length 0 with zero lengths",
         [](PageTable& t) {
             t.least_length = 0;
             t.lengths = {0, 0};
         },
         "page hint header minima disagree with actual decoded entries"},
        {"least content offset not least",
         [](PageTable& t) {
             t.offsets = {1, 1};
         },
         "page hint header minima disagree with actual decoded entries"},
        {"least content length not least",
         [](PageTable& t) {
             t.contents = {1, 2};
         },
         "page hint header minima disagree with actual decoded entries"},
        {"width above 32", [](PageTable& t) { t.length_width = 33; }, "hint width exceeds 32 bits"},
        {"pages beyond the table", [](PageTable&) {}, "hint count exceeds available table bytes",
         1000},
        {"no page", [](PageTable&) {}, "first page must have zero shared-reference hints", 0},
        {"one page fewer", [](PageTable&) {},
         "page hint header minima disagree with actual decoded entries", 1},
    };
    for (const Case& c : cases) {
        PageTable t;
        c.change(t);
        const auto hints = page_hints(t.bytes(), c.pages);
        ASSERT_FALSE(hints) << c.name;
        EXPECT_EQ(message(hints.error()), std::string("fast web view: ") + c.expected) << c.name;
    }
}

TEST(LinearizationPageHints, TableMustEndAtS) {
    auto bytes = PageTable().bytes();
    ASSERT_TRUE(page_hints(bytes, 2));
    auto extra = bytes;
    extra.push_back(0);
    EXPECT_EQ(message(page_hints(extra, 2).error()),
              "fast web view: unexpected trailing bytes or nonzero hint padding");
    // The decoded bits stop inside the last byte: a padding bit set is refused.
    auto padded = bytes;
    padded.back() |= 1;
    EXPECT_EQ(message(page_hints(padded, 2).error()),
              "fast web view: unexpected trailing bytes or nonzero hint padding");
}

TEST(LinearizationPageHints, ZeroWidthIdentifiersCannotClaimMemory) {
    // Every page claims as many zero-width identifiers as the table has
    // bytes: far more than the table could hold, refused before reading on.
    PageTable t;
    t.id_width = 0;
    t.numerator_width = 0;
    t.count_width = 32;
    t.objects_width = t.length_width = t.offset_width = t.content_width = 0;
    t.least_content_length = 0;
    const std::uint64_t pages = 400;
    t.objects.assign(pages, 0);
    t.lengths.assign(pages, 0);
    t.offsets.assign(pages, 0);
    t.contents.assign(pages, 0);
    t.shared.assign(pages, {});
    auto bytes = t.bytes();
    // Patch every later page's count to the table's size.
    const std::size_t counts_at = 36;
    for (std::size_t i = 1; i < pages; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(bytes.size());
        for (int k = 0; k < 4; ++k)
            bytes[counts_at + 4 * i + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    }
    EXPECT_EQ(message(page_hints(bytes, pages).error()),
              "fast web view: hint count exceeds available table bytes");
}

// ---- shared object hint table ----

struct GroupTable {
    std::uint64_t first_number = 20, location = 900, first_page = 2;
    unsigned objects_width = 2, length_width = 6;
    std::uint64_t least = 30;
    std::vector<std::uint64_t> lengths{0, 5, 9};
    std::vector<bool> flags{false, true, false};
    std::vector<std::uint64_t> objects{0, 2, 1};
    std::optional<std::uint64_t> groups; // item 4 when it differs from the columns

    std::vector<std::uint8_t> bytes() const {
        BitWriter w;
        w.put(first_number, 32)
            .put(location, 32)
            .put(first_page, 32)
            .put(groups.value_or(lengths.size()), 32);
        w.put(objects_width, 16).put(least, 32).put(length_width, 16);
        for (auto v : lengths) w.put(v, length_width);
        for (bool f : flags) w.put(f, 1);
        for (bool f : flags)
            if (f) w.put(0xDEADBEEF, 32).put(1, 32).put(2, 32).put(3, 32);
        for (auto v : objects) w.put(v, objects_width);
        return w.bytes();
    }
};

TEST(LinearizationGroupHints, DecodesWithSignatures) {
    const auto hints = group_hints(GroupTable().bytes());
    ASSERT_TRUE(hints) << message(hints.error());
    EXPECT_EQ(hints->lengths, (std::vector<std::uint64_t>{30, 35, 39}));
    EXPECT_EQ(hints->objects, (std::vector<std::uint64_t>{1, 3, 2}));
    EXPECT_EQ(hints->first_shared_number, 20u);
    EXPECT_EQ(hints->first_shared_location, 900u);
    EXPECT_EQ(hints->first_page_groups, 2u);

    // All groups on the first page: no shared section at all.
    GroupTable all;
    all.first_page = 3;
    EXPECT_TRUE(group_hints(all.bytes()));
}

TEST(LinearizationGroupHints, NineGroupsTakeTwoFlagBytes) {
    GroupTable t;
    t.objects_width = 0;
    t.length_width = 32;
    t.lengths.assign(9, 0);
    t.flags.assign(9, false);
    t.objects.assign(9, 0);
    const auto bytes = t.bytes();
    EXPECT_EQ(bytes.size(), 24u + 4 * 9 + 2);
    EXPECT_TRUE(group_hints(bytes));
}

TEST(LinearizationGroupHints, Refusals) {
    struct Case {
        const char* name;
        std::function<void(GroupTable&)> change;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"F 0", [](GroupTable& t) { t.first_page = 0; }, "invalid shared-group count"},
        {"F above G", [](GroupTable& t) { t.first_page = 4; }, "invalid shared-group count"},
        {"G above the table", [](GroupTable& t) { t.groups = 1000; }, "invalid shared-group count"},
        {"least not least",
         [](GroupTable& t) {
             t.lengths = {1, 5, 9};
         },
         "shared hint header minimum disagrees with decoded group lengths"},
        {"least 0", [](GroupTable& t) { t.least = 0; },
         "shared hint header minimum disagrees with decoded group lengths"},
    };
    for (const Case& c : cases) {
        GroupTable t;
        c.change(t);
        const auto hints = group_hints(t.bytes());
        ASSERT_FALSE(hints) << c.name;
        EXPECT_EQ(message(hints.error()), std::string("fast web view: ") + c.expected) << c.name;
    }
}

} // namespace
} // namespace quillery::cos::linearization
