// Objects nested deeper than the parser reads: what was left out, or that an
// object could not be read at all, is noted; errors name the depth instead of
// calling the object missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/parser.hpp"
#include "cos/vo_linearized_writer.hpp"
#include "cos/writer.hpp"
#include "cos/writer_full.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

const std::string deep_array = std::string(131, '[') + "1" + std::string(131, ']');
std::string deep_dict() {
    std::string s;
    for (int i = 0; i < 131; ++i) s += "<< /A ";
    s += "1";
    for (int i = 0; i < 131; ++i) s += " >>";
    return s;
}

const std::string cut_note =
    "object 5 is nested deeper than 128 levels; what lies deeper was left out";
const std::string unreadable_note =
    "object 6 is nested deeper than 128 levels and cannot be read; it reads as null";

bool has_note(const Document& doc, const std::string& note) {
    const auto notes = doc.repair_notes();
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

// A one-page file whose catalog names a deep array (5) and a deep dictionary
// (6), as plain objects or packed in an object stream.
std::string deep_file(bool packed) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Deep 5 0 R /DeepDict 6 0 R >>";
    const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    if (!packed) {
        testing::PdfFixture pdf;
        pdf.object(1, catalog).object(2, pages).object(3, page);
        pdf.object(5, deep_array).object(6, deep_dict()).trailer("/Root 1 0 R");
        return pdf.build();
    }
    fixtures::XrefStreamFile f;
    f.plain = {{1, catalog}, {2, pages}, {3, page}};
    f.packed = {{5, deep_array}, {6, deep_dict()}};
    f.objstm_num = 7;
    f.xref_num = 8;
    f.trailer = "/Root 1 0 R";
    return f.build();
}

TEST(NestingLimit, ACutOrUnreadableObjectIsNotedAndNamedInErrors) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "in an object stream" : "plain objects");
        auto doc = fixtures::open(deep_file(packed));
        ASSERT_TRUE(doc) << doc.error().text();
        EXPECT_TRUE(doc->repair_notes().empty());

        // The array keeps 129 levels, the innermost empty.
        const SharedObject array = doc->get(5);
        const Object* level = array.get();
        int depth = 0;
        while (level->as_array() && !level->as_array()->empty()) {
            level = &level->as_array()->front();
            ++depth;
        }
        EXPECT_EQ(depth, 128);
        EXPECT_TRUE(has_note(*doc, cut_note));

        auto dict = doc->try_get(6);
        ASSERT_FALSE(dict);
        EXPECT_NE(dict.error().text().find("object 6 is nested deeper than 128 levels"),
                  std::string::npos)
            << dict.error().text();
        EXPECT_TRUE(has_note(*doc, unreadable_note));
        // Asked again (the failure is not cached), the note stays single.
        (void)doc->try_get(6);
        const auto notes = doc->repair_notes();
        EXPECT_EQ(std::count(notes.begin(), notes.end(), unreadable_note), 1);
    }
}

TEST(NestingLimit, SavingADeepFileLeavesTheNotesAndLinearizingNamesTheCause) {
    auto doc = fixtures::open(deep_file(false));
    ASSERT_TRUE(doc) << doc.error().text();
    // A save writes what was read; the notes say what that left out.
    auto saved = write_full_with_flate_level(*doc, WriteOptions{}, default_flate_level);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_TRUE(has_note(*doc, cut_note));
    EXPECT_TRUE(has_note(*doc, unreadable_note));

    auto fresh = fixtures::open(deep_file(false));
    ASSERT_TRUE(fresh);
    auto linearized = write_linearized(*fresh, WriteOptions{});
    ASSERT_FALSE(linearized);
    EXPECT_NE(linearized.error().text().find("object 6 is nested deeper than 128 levels"),
              std::string::npos)
        << linearized.error().text();
}

} // namespace
} // namespace quillery::cos
