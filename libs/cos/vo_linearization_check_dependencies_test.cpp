// The checker's object sets: hinted spans, page dependencies, content
// streams and the document prefix, on small tables of objects.
#include "cos/vo_linearization_check_dependencies.hpp"

#include <gtest/gtest.h>

#include "cos/vo_linearization_check_fixtures.hpp"

namespace quillery::cos::linearization {
namespace {

using fixtures::Obj;
using fixtures::table_of;

std::string message(const CosError& e) {
    return e.text();
}

template <class T>
std::string outcome(const CosResult<T>& r) {
    return r ? std::string("ok") : message(r.error());
}

// ---- span ----

// Records 5, 6, 7 tiling bytes 100..130; record 9 after a gap at 135..140.
struct Spans {
    ObjectTable table;
    PositionTable positions;
    Spans() {
        const auto add_record = [&](std::uint32_t num, std::uint64_t start, std::uint64_t end) {
            Record r;
            r.num = num;
            r.start = start;
            r.end = end;
            table.emplace(num, r);
        };
        add_record(5, 100, 110);
        add_record(6, 110, 120);
        add_record(7, 120, 130);
        add_record(9, 135, 140);
        add_record(11, 140, 150);
        positions = fixtures::positions_of(table);
    }
};

TEST(LinearizationSpan, RecordsMustTileTheSpan) {
    const Spans s;
    EXPECT_EQ(span(s.positions, 100, 30, 3, 5).value(), (ObjectSet{5, 6, 7}));
    EXPECT_EQ(span(s.positions, 110, 10, 1, 6).value(), (ObjectSet{6}));
    struct Case {
        std::uint64_t start, length, count;
        std::uint32_t first;
        const char* expected;
    };
    for (const Case c : {
             Case{100, 30, 0, 5, "invalid hinted object count"},
             Case{100, 30, 6, 5, "invalid hinted object count"},
             Case{100, 30, 2, 5,
                  "hinted byte span disagrees with actual object count or boundaries"},
             Case{100, 29, 3, 5,
                  "hinted byte span disagrees with actual object count or boundaries"},
             Case{101, 29, 2, 6,
                  "hinted byte span disagrees with actual object count or boundaries"},
             Case{100, 30, 3, 4, "hinted objects are not contiguous in bytes and object numbering"},
             // Bytes 130..135 belong to no record: a gap inside the span.
             Case{120, 20, 2, 7, "hinted objects are not contiguous in bytes and object numbering"},
             Case{135, 15, 2, 9, "hinted objects are not contiguous in bytes and object numbering"},
             Case{100, UINT64_MAX, 3, 5, "linearization offset overflow"},
         }) {
        EXPECT_EQ(outcome(span(s.positions, c.start, c.length, c.count, c.first)),
                  std::string("fast web view: ") + c.expected)
            << c.start << "+" << c.length << " x" << c.count << " from " << c.first;
    }
    // Numbering runs out after the last 32-bit object number.
    ObjectTable top;
    Record last;
    last.num = 4294967295u;
    last.end = 10;
    Record wrapped;
    wrapped.num = 1;
    wrapped.start = 10;
    wrapped.end = 20;
    top.emplace(last.num, last);
    top.emplace(wrapped.num, wrapped);
    EXPECT_EQ(outcome(span(fixtures::positions_of(top), 0, 20, 2, 4294967295u)),
              "fast web view: object number exceeds 32 bits");
}

// ---- dependency_set ----

TEST(LinearizationDependencies, PagesTreeAndOwnThumbAreNotFollowed) {
    const ObjectTable table = table_of({
        {1, "<</Type /Pages /Kids [2 0 R 3 0 R] /Count 2>>"},
        {2, "<</Type /Page /Parent 1 0 R /Thumb 4 0 R /Annots [5 0 R] /Resources <</X 6 0 R>>>>"},
        {3, "<</Type /Page /Parent 1 0 R /Resources <<>>>>"},
        {4, fixtures::stream_body("", "thumb")},
        // A link whose /P and destination name both pages.
        {5, "<</Type /Annot /P 2 0 R /Dest [3 0 R /Fit]>>"},
        // The thumbnail again, reached through another path: a dependency.
        {6, "<</Thumb 4 0 R /Next 7 0 R>>"},
        {7, "[8 0 R null]"},
        {8, "(leaf)"},
    });
    EXPECT_EQ(dependency_set(table, {2, 0}).value(), (ObjectSet{2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(dependency_set(table, {3, 0}).value(), (ObjectSet{3}));
    EXPECT_EQ(outcome(dependency_set(table, {3, 1})),
              "fast web view: missing exact reference 3 1 R");

    const ObjectTable thumb_only = table_of({
        {2, "<</Type /Page /Thumb 4 0 R>>"},
        {4, fixtures::stream_body("", "thumb")},
    });
    EXPECT_EQ(dependency_set(thumb_only, {2, 0}).value(), (ObjectSet{2}));

    const ObjectTable dangling = table_of({{2, "<</Type /Page /Resources 9 0 R>>"}});
    EXPECT_EQ(outcome(dependency_set(dangling, {2, 0})),
              "fast web view: missing exact reference 9 0 R");
}

TEST(LinearizationDependencies, ReferenceBombIsRefused) {
    // One record referring to itself 400 times: the stack passes 256 + 128.
    std::string refs;
    for (int i = 0; i < 400; ++i) refs += " 1 0 R";
    const ObjectTable table = table_of({{1, "<</Type /Page /K [" + refs + "]>>"}});
    EXPECT_EQ(outcome(dependency_set(table, {1, 0})),
              "fast web view: excessive page dependency references");
    const ObjectTable fine =
        table_of({{1, "<</Type /Page /K [" + refs.substr(0, 6 * 384) + "]>>"}});
    EXPECT_TRUE(dependency_set(fine, {1, 0}));
}

// ---- content_records ----

TEST(LinearizationContents, StreamsArraysAndRefusals) {
    const std::string page = "<</Type /Page /Contents ";
    const std::string stream = fixtures::stream_body("", "q Q");
    struct Case {
        const char* name;
        std::vector<Obj> objects;
        std::string expected;
        ObjectSet contents = {};
    };
    const std::vector<Case> cases = {
        {"no Contents", {{1, "<</Type /Page>>"}}, "ok"},
        {"direct empty array", {{1, page + "[]>>"}}, "ok"},
        {"one stream", {{1, page + "2 0 R>>"}, {2, stream}}, "ok", {2}},
        {"same stream twice", {{1, page + "[2 0 R 2 0 R]>>"}, {2, stream}}, "ok", {2}},
        {"null entries", {{1, page + "[null 2 0 R]>>"}, {2, stream}}, "ok", {2}},
        {"indirect array",
         {{1, page + "3 0 R>>"}, {2, stream}, {3, "[2 0 R 4 0 R]"}, {4, stream}},
         "ok",
         {2, 4}},
        {"reference to a reference", {{1, page + "3 0 R>>"}, {2, stream}, {3, "2 0 R"}}, "ok", {2}},
        {"indirect array twice",
         {{1, page + "[3 0 R 3 0 R]>>"}, {2, stream}, {3, "[2 0 R]"}},
         "fast web view: cyclic or repeated indirect Contents arrays are unsupported"},
        {"array cycle",
         {{1, page + "3 0 R>>"}, {3, "[3 0 R]"}},
         "fast web view: cyclic or repeated indirect Contents arrays are unsupported"},
        {"direct dictionary",
         {{1, page + "<<>> >>"}},
         "fast web view: invalid page Contents object"},
        {"indirect number",
         {{1, page + "3 0 R>>"}, {3, "12"}},
         "fast web view: invalid page Contents object"},
        {"name in array", {{1, page + "[/X]>>"}}, "fast web view: invalid page Contents object"},
        {"dangling", {{1, page + "7 0 R>>"}}, "fast web view: missing exact reference 7 0 R"},
    };
    for (const Case& c : cases) {
        const ObjectTable table = table_of(c.objects);
        const auto got = content_records(table, {1, 0});
        EXPECT_EQ(outcome(got), c.expected) << c.name;
        if (got) {
            EXPECT_EQ(*got, c.contents) << c.name;
        }
    }
    const ObjectTable not_dict = table_of({{1, "[]"}});
    EXPECT_EQ(outcome(content_records(not_dict, {1, 0})), "fast web view: expected dictionary");
}

TEST(LinearizationContents, LongDirectArrayIsRefused) {
    // The stack may hold the number of records plus 128.
    const std::string stream = fixtures::stream_body("", "q Q");
    std::string many;
    for (int i = 0; i < 131; ++i) many += " 2 0 R";
    EXPECT_EQ(outcome(content_records(table_of({{1, "<</Contents [" + many + "]>>"}, {2, stream}}),
                                      {1, 0})),
              "fast web view: excessive Contents references");
    EXPECT_TRUE(content_records(
        table_of({{1, "<</Contents [" + many.substr(0, 6 * 130) + "]>>"}, {2, stream}}), {1, 0}));
}

// ---- form_prefix and document_prefix ----

// A catalog (1) with an interactive form (2) whose field (3) is also a page's
// widget; the page (4) is never part of the form set.
struct Prefix {
    std::string text;
    ObjectTable table;
    PositionTable positions;
    Entries first;
    std::uint64_t start = 0, end = 0;

    explicit Prefix(std::vector<Obj> objects, std::vector<std::uint32_t> prefix_objects) {
        table = table_of(objects, &text);
        positions = fixtures::positions_of(table);
        for (const auto& [num, rec] : table) first[num] = Entry{rec.start, rec.generation};
        start = table.at(prefix_objects.front()).start;
        end = table.at(prefix_objects.back()).end;
    }
    CosResult<ObjectSet> forms() const {
        return form_prefix(table, *table.at(1).object.as_dict(), first, start, end);
    }
    CosResult<void> prefix(const ObjectSet& forms) const {
        return document_prefix(table, positions, {1, 0}, forms, first, start, end);
    }
};

const std::vector<Obj> form_document = {
    {1, "<</Type /Catalog /Pages 5 0 R /AcroForm 2 0 R /OpenAction 6 0 R>>"},
    {2, "<</Fields [3 0 R]>>"},
    {3, "<</Type /Annot /Subtype /Widget /P 4 0 R /Parent 1 0 R>>"},
    {6, "<</S /JavaScript /JS (1)>>"},
    {4, "<</Type /Page /Annots [3 0 R]>>"},
    {5, "<</Type /Pages /Kids [4 0 R] /Count 1>>"},
};

TEST(LinearizationPrefix, FormObjectsAndCatalogNeeds) {
    const Prefix p(form_document, {1, 6});
    const auto forms = p.forms();
    ASSERT_TRUE(forms) << message(forms.error());
    EXPECT_EQ(*forms, (ObjectSet{2, 3}));
    EXPECT_TRUE(p.prefix(*forms));
    // Without the form, objects 2 and 3 are unrelated to the catalog.
    EXPECT_EQ(outcome(p.prefix({})),
              "fast web view: document prefix contains missing or unrelated catalog/form objects");
}

TEST(LinearizationPrefix, FormRefusals) {
    struct Case {
        const char* name;
        std::vector<Obj> objects;
        std::vector<std::uint32_t> prefix;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"no form", {{1, "<</Type /Catalog>>"}}, {1}, "ok"},
        {"direct form", {{1, "<</AcroForm <</Fields [2 0 R]>> >>"}, {2, "<<>>"}}, {1, 2}, "ok"},
        {"form is a stream",
         {{1, "<</AcroForm 2 0 R>>"}, {2, fixtures::stream_body("", "")}},
         {1, 2},
         "fast web view: AcroForm is not a dictionary"},
        {"form is a number",
         {{1, "<</AcroForm 5>>"}},
         {1},
         "fast web view: AcroForm is not a dictionary"},
        {"form is missing",
         {{1, "<</AcroForm 9 0 R>>"}},
         {1},
         "fast web view: missing exact reference 9 0 R"},
        {"field behind the prefix",
         {{1, "<</AcroForm 2 0 R>>"}, {2, "<</Fields [3 0 R]>>"}, {3, "<<>>"}},
         {1, 2},
         "fast web view: interactive form dependency is not completely present in the indexed "
         "prefix"},
        {"field before the prefix",
         {{3, "<<>>"}, {1, "<</AcroForm 2 0 R>>"}, {2, "<</Fields [3 0 R]>>"}},
         {1, 2},
         "fast web view: interactive form dependency is not completely present in the indexed "
         "prefix"},
    };
    for (const Case& c : cases) {
        const Prefix p(c.objects, c.prefix);
        EXPECT_EQ(outcome(p.forms()), c.expected) << c.name;
    }
    // An object the first-page table does not index.
    Prefix p({{1, "<</AcroForm 2 0 R>>"}, {2, "<<>>"}}, {1, 2});
    p.first.erase(2);
    EXPECT_EQ(outcome(p.forms()), "fast web view: interactive form dependency is not completely "
                                  "present in the indexed prefix");
}

TEST(LinearizationPrefix, FormReferenceBombIsRefused) {
    std::string refs;
    for (int i = 0; i < 200; ++i) refs += " 2 0 R";
    // Two records: the stack may hold 2 * 256 + 128 = 640 references.
    const Prefix fine({{1, "<</AcroForm 2 0 R>>"}, {2, "<</Fields [" + refs + refs + refs + "]>>"}},
                      {1, 2});
    EXPECT_TRUE(fine.forms());
    const Prefix bomb(
        {{1, "<</AcroForm 2 0 R>>"}, {2, "<</Fields [" + refs + refs + refs + refs + "]>>"}},
        {1, 2});
    EXPECT_EQ(outcome(bomb.forms()), "fast web view: excessive interactive form references");
}

TEST(LinearizationPrefix, DocumentPrefixRefusals) {
    const std::string refused =
        "fast web view: document prefix contains missing or unrelated catalog/form objects";
    struct Case {
        const char* name;
        std::vector<Obj> objects;
        std::vector<std::uint32_t> prefix;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"catalog alone", {{1, "<</Type /Catalog>>"}}, {1}, "ok"},
        {"open action and preferences",
         {{1, "<</OpenAction 2 0 R /ViewerPreferences 3 0 R /PageMode /UseNone>>"},
          {2, "[4 0 R /Fit]"},
          {3, "<<>>"}},
         {1, 3},
         "ok"},
        {"catalog behind the open action",
         {{2, "[4 0 R /Fit]"}, {1, "<</OpenAction 2 0 R>>"}},
         {2, 1},
         refused},
        {"unrelated object", {{1, "<<>>"}, {2, "(outline)"}}, {1, 2}, refused},
        {"missing open action",
         {{1, "<</OpenAction 2 0 R>>"}, {2, "[4 0 R /Fit]"}},
         {1, 1},
         refused},
        {"dangling open action",
         {{1, "<</OpenAction 2 0 R>>"}},
         {1},
         "fast web view: missing exact reference 2 0 R"},
    };
    for (const Case& c : cases) {
        const Prefix p(c.objects, c.prefix);
        EXPECT_EQ(outcome(p.prefix({})), c.expected) << c.name;
    }
    // A prefix object the first-page table does not index, and one that
    // runs past the prefix's end.
    Prefix unindexed({{1, "<</OpenAction 2 0 R>>"}, {2, "[4 0 R /Fit]"}}, {1, 2});
    unindexed.first.erase(2);
    EXPECT_EQ(outcome(unindexed.prefix({})), refused);
    Prefix overrun({{1, "<</OpenAction 2 0 R>>"}, {2, "[4 0 R /Fit]"}}, {1, 2});
    overrun.end -= 1;
    EXPECT_EQ(outcome(overrun.prefix({})), refused);
}

} // namespace
} // namespace quillery::cos::linearization
