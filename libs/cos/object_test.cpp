#include "cos/object.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillery::cos {
namespace {

std::string key(int i) {
    return "K" + std::to_string(i);
}

Dict dict_with_keys(int n) {
    Dict d;
    for (int i = 0; i < n; ++i) d.set(key(i), Object(i));
    return d;
}

// Every key maps to its position, whichever way position() looks it up.
void expect_positions_consistent(const Dict& d) {
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d.position(d.entries()[i].first), i) << d.entries()[i].first;
    }
}

// ---- Object ----

TEST(Object, VariantTagsAreInTheirFixedOrder) {
    const Object objects[] = {
        Object(),          Object(true),    Object(1),      Object(1.5),      Object::string("s"),
        Object::name("n"), Object(Array{}), Object(Dict{}), Object(Stream{}), Object(ObjRef{1, 0}),
    };
    for (int tag = 0; tag < 10; ++tag) EXPECT_EQ(static_cast<int>(objects[tag].type()), tag);
}

TEST(Object, EqualityVariantByVariant) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Object a, b;
        bool equal;
    };
    const Case cases[] = {
        {"null", Object(), Object(), true},
        {"integer vs real", Object(1), Object(1.0), false},
        {"nan vs itself", Object(nan), Object(nan), false},
        {"zero vs minus zero", Object(0.0), Object(-0.0), true},
        {"bool", Object(true), Object(false), false},
        {"literal vs hex", Object::string("abc"), Object::string("abc", true), false},
        {"same hex", Object::string("abc", true), Object::string("abc", true), true},
        {"name vs string", Object::name("abc"), Object::string("abc"), false},
        {"array order", Object(Array{Object(1), Object(2)}), Object(Array{Object(2), Object(1)}),
         false},
        {"array length", Object(Array{Object(1)}), Object(Array{Object(1), Object(1)}), false},
        {"reference generation", Object(ObjRef{1, 0}), Object(ObjRef{1, 1}), false},
        {"reference vs integer", Object(ObjRef{1, 0}), Object(1), false},
        {"dict order", Object(Dict{{"A", Object(1)}, {"B", Object(2)}}),
         Object(Dict{{"B", Object(2)}, {"A", Object(1)}}), false},
        {"dict same", Object(Dict{{"A", Object(1)}}), Object(Dict{{"A", Object(1)}}), true},
        {"dict vs stream", Object(Dict{}), Object(Stream{}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
    const Object literal = Object::string("abc"), hex = Object::string("abc", true);
    EXPECT_EQ(Object(literal), literal);
    EXPECT_EQ(Object(hex), hex);
}

TEST(Object, NumberAccessors) {
    EXPECT_EQ(Object(7).as_f64(), 7.0);
    EXPECT_EQ(Object(2.5).as_f64(), 2.5);
    EXPECT_EQ(Object::name("7").as_f64(), std::nullopt);
    EXPECT_EQ(Object(ObjRef{7, 0}).as_f64(), std::nullopt); // references are not followed

    struct Case {
        double value;
        std::optional<std::int64_t> whole;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {3.0, 3},
        {3.5, std::nullopt},
        {-0.0, 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Object(c.value).as_int(), c.whole) << c.value;
    EXPECT_EQ(Object(std::numeric_limits<std::int64_t>::min()).as_int(),
              std::numeric_limits<std::int64_t>::min());
}

TEST(Object, NameCopiesTheBytes) {
    std::string bytes("A\0B", 3);
    const Object n = Object::name(bytes);
    bytes[0] = 'Z';
    EXPECT_EQ(n.as_name(), std::string_view("A\0B", 3));
    EXPECT_EQ(Object(1).as_name(), std::nullopt);
    EXPECT_EQ(Object(ObjRef{4, 2}).as_ref(), (ObjRef{4, 2}));
    EXPECT_EQ(Object::name("R").as_ref(), std::nullopt);
}

TEST(Object, DeepCopySharesOnlyStreamData) {
    const SharedBuffer buf = base::share(base::to_vector("0123456789"));
    Dict inner{{"Length", Object(4)}};
    Object original(Array{Object(Stream{inner, Bytes(buf, 2, 6)}), Object(Dict{{"A", Object(1)}})});
    Object copy = original;
    EXPECT_EQ(copy, original);

    Stream* copied = (*copy.as_array())[0].as_stream();
    const Stream* source = (*original.as_array())[0].as_stream();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, source);                           // the stream itself is copied
    EXPECT_EQ(copied->data.buffer, source->data.buffer); // its data are shared
    EXPECT_EQ(copied->data.chars(), "2345");

    copied->dict.set("Length", Object(5));
    (*copy.as_array())[1].as_dict()->set("B", Object(2));
    EXPECT_EQ(source->dict.integer("Length"), 4);
    EXPECT_EQ((*original.as_array())[1].as_dict()->size(), 1u);
    EXPECT_NE(copy, original);
}

// ---- Dict ----

TEST(Dict, SetReplacesInPlaceOrAppends) {
    Dict d{{"A", Object(1)}, {"B", Object(2)}};
    d.set("A", Object(10));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.entries()[0].first, "A");
    EXPECT_EQ(d.entries()[0].second, Object(10));
    d.set("C", Object(3));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.entries()[2].first, "C");

    // Built from pairs: the first occurrence's place, the last one's value.
    const Dict built{{"X", Object(1)}, {"Y", Object(2)}, {"X", Object(3)}};
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built.entries()[0].first, "X");
    EXPECT_EQ(built.entries()[0].second, Object(3));

    // Keys are exact bytes.
    EXPECT_FALSE(d.contains("a"));
    d.set(std::string("A\0", 2), Object(4));
    EXPECT_EQ(d.size(), 4u);
}

TEST(Dict, IndexIsBuiltByTheThirtySecondKeyAndKeptForever) {
    Dict d = dict_with_keys(31);
    EXPECT_FALSE(d.has_index());
    d.set(key(0), Object(100)); // replacing does not build it
    EXPECT_FALSE(d.has_index());
    d.set(key(31), Object(31));
    EXPECT_TRUE(d.has_index());
    EXPECT_EQ(d.size(), 32u);
    expect_positions_consistent(d);

    // Removal lowers later positions in the index and in the entries.
    EXPECT_EQ(d.remove(key(5)), Object(5));
    EXPECT_EQ(d.size(), 31u);
    EXPECT_EQ(d.position(key(5)), std::nullopt);
    EXPECT_EQ(d.position(key(6)), 5u);
    EXPECT_EQ(d.entries()[5].first, key(6));
    expect_positions_consistent(d);

    // Shrinking to one key keeps the index; appending afterwards maps the new
    // key to its real position.
    for (int i = 0; i < 32; ++i) {
        if (i != 5 && i != 20) d.remove(key(i));
    }
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d.has_index());
    EXPECT_EQ(d.position(key(20)), 0u);
    d.set("new", Object(1));
    EXPECT_EQ(d.position("new"), 1u);
    ASSERT_NE(d.get("new"), nullptr);
    EXPECT_EQ(*d.get("new"), Object(1));
    expect_positions_consistent(d);
}

TEST(Dict, CopiesKeepTheIndexAndCompareWithoutIt) {
    const Dict indexed = dict_with_keys(40);
    const Dict copy = indexed;
    EXPECT_TRUE(copy.has_index());
    EXPECT_EQ(copy, indexed);
    expect_positions_consistent(copy);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(copy.integer(key(i)), i);

    Dict assigned;
    assigned = indexed;
    EXPECT_TRUE(assigned.has_index());
    EXPECT_EQ(assigned.integer(key(39)), 39);

    // The same entries, one dictionary indexed and one not: equal.
    Dict shrunk = dict_with_keys(32);
    shrunk.remove(key(31));
    EXPECT_EQ(shrunk, dict_with_keys(31));
    EXPECT_TRUE(shrunk.has_index());
    EXPECT_FALSE(dict_with_keys(31).has_index());
}

TEST(Dict, RemoveOfAnAbsentKeyChangesNothing) {
    for (int n : {0, 3, 40}) {
        Dict d = dict_with_keys(n);
        const Dict before = d;
        EXPECT_EQ(d.remove("absent"), std::nullopt);
        EXPECT_EQ(d, before);
        EXPECT_EQ(d.has_index(), before.has_index());
    }
    EXPECT_FALSE(Dict{}.has_index());
    EXPECT_TRUE(Dict{}.empty());
}

TEST(Dict, TypedAccessors) {
    const Dict d{
        {"Int", Object(7)},          {"WholeReal", Object(7.0)},
        {"Frac", Object(7.25)},      {"Ref", Object(ObjRef{3, 0})},
        {"Huge", Object(-1e300)},    {"Str", Object::string("N")},
        {"Name", Object::name("N")},
    };
    EXPECT_EQ(d.integer("Int"), 7);
    EXPECT_EQ(d.integer("WholeReal"), 7);
    EXPECT_EQ(d.integer("Frac"), std::nullopt);
    EXPECT_EQ(d.integer("Ref"), std::nullopt);
    EXPECT_EQ(d.integer("Huge"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(d.integer("Absent"), std::nullopt);
    EXPECT_EQ(d.name("Str"), std::nullopt);
    EXPECT_EQ(d.name("Name"), "N");
    EXPECT_EQ(d.reference("Name"), std::nullopt);
    EXPECT_EQ(d.reference("Ref"), (ObjRef{3, 0}));
    EXPECT_EQ(d.get("Absent"), nullptr);
}

TEST(Dict, IterationIsInEntryOrder) {
    const Dict d{{"Z", Object(1)}, {"A", Object(2)}, {"M", Object(3)}};
    std::vector<std::string> keys;
    for (const auto& [k, v] : d) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "A", "M"}));
}

// ---- typed reading of arrays ----

TEST(TypedArrays, SkippingAndAllOrNothingForms) {
    const Array mixed{Object(1), Object::name("A"), Object(2.5)};
    EXPECT_EQ(numbers_skipping(mixed), (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(numbers_all(mixed), std::nullopt);
    EXPECT_EQ(numbers_all(Array{}), std::vector<double>{});
    EXPECT_EQ(numbers_skipping(Array{}), std::vector<double>{});
    EXPECT_EQ(numbers_all(Array{Object(1), Object(2.5)}), (std::vector<double>{1.0, 2.5}));

    EXPECT_EQ(ints_skipping(Array{Object(1), Object(2.5), Object(3.0), Object::name("x")}),
              (std::vector<std::int64_t>{1, 3}));

    const Array names{Object::name("A"), Object(ObjRef{1, 0}), Object::name("B")};
    EXPECT_EQ(names_skipping(names), (std::vector<std::string_view>{"A", "B"}));
    EXPECT_EQ(names_all(names), std::nullopt);
    EXPECT_EQ(names_all(Array{Object::name("A")}), (std::vector<std::string_view>{"A"}));

    EXPECT_EQ(refs_skipping(names), (std::vector<ObjRef>{{1, 0}}));
    EXPECT_EQ(refs_all(names), std::nullopt);
    EXPECT_EQ(refs_all(Array{}), std::vector<ObjRef>{});
    EXPECT_EQ(refs_all(Array{Object(ObjRef{2, 1})}), (std::vector<ObjRef>{{2, 1}}));
}

// ---- Bytes and Stream ----

TEST(Stream, RawDataRangesAndEquality) {
    const SharedBuffer buf = base::share(base::to_vector("0123456789"));
    const Dict dict{{"Length", Object(3)}};
    EXPECT_EQ(Bytes(buf, 2, 5).chars(), "234");
    EXPECT_TRUE(Bytes(buf, 5, 2).empty());  // end before start
    EXPECT_TRUE(Bytes(buf, 5, 11).empty()); // end beyond the buffer
    EXPECT_TRUE(Bytes(nullptr, 0, 3).empty());
    EXPECT_EQ(Bytes(buf, 10, 10).size(), 0u);

    // Invalid ranges read as empty: such streams with equal dictionaries are equal.
    EXPECT_EQ((Stream{dict, Bytes(buf, 5, 2)}), (Stream{dict, Bytes(buf, 3, 99)}));
    // Same buffer and range.
    EXPECT_EQ((Stream{dict, Bytes(buf, 2, 5)}), (Stream{dict, Bytes(buf, 2, 5)}));
    // Separate buffers with the same bytes.
    EXPECT_EQ((Stream{dict, Bytes(buf, 2, 5)}), (Stream{dict, Bytes::own("234")}));
    // Different bytes, or different dictionaries.
    EXPECT_NE((Stream{dict, Bytes(buf, 2, 5)}), (Stream{dict, Bytes(buf, 3, 6)}));
    EXPECT_NE((Stream{dict, Bytes(buf, 2, 5)}), (Stream{Dict{}, Bytes(buf, 2, 5)}));

    const Bytes owned = Bytes::own(base::to_vector("abc"));
    EXPECT_EQ(owned.start, 0u);
    EXPECT_EQ(owned.end, 3u);
    EXPECT_EQ(owned.buffer->size(), 3u);
}

TEST(Stream, DictionaryOfADictOrAStream) {
    Object s(Stream{Dict{{"Type", Object::name("XObject")}}, Bytes::own("x")});
    ASSERT_NE(s.dict_or_stream_dict(), nullptr);
    EXPECT_EQ(s.dict_or_stream_dict()->name("Type"), "XObject");
    EXPECT_EQ(Object(Dict{}).dict_or_stream_dict()->size(), 0u);
    EXPECT_EQ(Object(1).dict_or_stream_dict(), nullptr);
    EXPECT_EQ(Object(Dict{}).as_stream(), nullptr);
}

// ---- ObjRef and CosError ----

TEST(ObjRef, DisplayOrderAndHashing) {
    EXPECT_EQ((ObjRef{12, 0}).display(), "12 0 R");
    EXPECT_EQ((ObjRef{12, 0}).debug(), "ObjRef { num: 12, generation: 0 }");
    EXPECT_LT((ObjRef{1, 5}), (ObjRef{2, 0}));
    EXPECT_LT((ObjRef{2, 0}), (ObjRef{2, 1}));
    EXPECT_EQ((ObjRef{2, 1}), (ObjRef{2, 1}));

    std::unordered_set<ObjRef> set{{1, 0}, {1, 1}, {65536, 0}, {1, 0}};
    EXPECT_EQ(set.size(), 3u);
    std::map<ObjRef, int> ordered{{{3, 0}, 3}, {{1, 2}, 1}, {{1, 0}, 0}};
    EXPECT_EQ(ordered.begin()->first, (ObjRef{1, 0}));
}

TEST(CosError, DisplayTexts) {
    struct Case {
        CosError error;
        std::string text;
    };
    const Case cases[] = {
        {CosError::fast_web_view("no pages"), "fast web view: no pages"},
        {CosError::not_pdf(), "not a PDF file (no %PDF- header)"},
        {CosError::syntax("unterminated array", 120),
         "syntax error at byte 120: unterminated array"},
        {CosError::missing(7), "object 7 is missing"},
        {CosError::not_dictionary({12, 0}), "object 12 0 R is not a dictionary"},
        {CosError::decode("bad data"), "stream data could not be decoded: bad data"},
        {CosError::password_required(), "the document is protected by a password"},
        {CosError::wrong_password(), "the password is incorrect"},
        {CosError::unsupported_security("R9"), "unsupported security: R9"},
        {CosError::lock_poisoned(), "internal lock poisoned"},
        {CosError::read_only(),
         "this document was opened read-only with a decode limit and cannot be saved"},
    };
    int kind = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_EQ(static_cast<int>(c.error.kind()), kind++);
    }
}

} // namespace
} // namespace quillery::cos
