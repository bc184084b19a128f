// Page edits through the session: one undo step each, labels, refusals that
// leave the document as it was, and random sequences of edits, undos and
// redos that must save the same bytes as the edits that remain applied.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "engine/session.hpp"
#include "engine/test_documents.hpp"
#include "organize/pages.hpp"
#include "testing/tools.hpp"

namespace quillery::engine {
namespace {

std::string without_mod_dates(std::string text) {
    static const std::regex stamp(R"(/ModDate ?\(D:[0-9]{14}[^)]*\))");
    return std::regex_replace(text, stamp, "/ModDate ()");
}

using test::pages_pdf;
using test::open_ok;
using test::share;
using test::text_of;


TEST(PageEditsInSession, LabelsCountThePages) {
    EXPECT_EQ(Edit::rotate_pages({3}, 90).label().text, "Rotate page");
    EXPECT_EQ(Edit::rotate_pages({1, 2}, 90).label().text, "Rotate pages");
    EXPECT_EQ(Edit::delete_pages({0}).label().text, "Delete page");
    EXPECT_EQ(Edit::delete_pages({0, 1}).label().text, "Delete pages");
    EXPECT_EQ(Edit::move_pages({0}, 2).label().text, "Move page");
    EXPECT_EQ(Edit::move_pages({0, 1}, 2).label().text, "Move pages");
    EXPECT_EQ(Edit::reverse_pages({0, 1}).label().text, "Reverse pages");
    EXPECT_EQ(Edit::insert_blank_page(0, 612, 792).label().text, "Insert blank page");
}

TEST(PageEditsInSession, EachEditIsOneUndoStepAndRefreshesThePages) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(4));
    ASSERT_TRUE(s.apply(id, Edit::rotate_pages({0, 2}, 90)));
    ASSERT_TRUE(s.apply(id, Edit::delete_pages({1})));
    ASSERT_TRUE(s.apply(id, Edit::move_pages({2}, 0)));
    const Document* doc = s.find(id);
    ASSERT_EQ(doc->editor->undo.size(), 3u);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Move page");
    EXPECT_EQ(doc->page_count(), 3u);
    ASSERT_TRUE(s.undo(id));
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(s.find(id)->page_count(), 4u);
    EXPECT_EQ(organize::page_rotation(s.find(id)->editor->store, 2).value(), 90);
    ASSERT_TRUE(s.redo(id));
    EXPECT_EQ(s.find(id)->page_count(), 3u);
}

TEST(PageEditsInSession, RefusedEditsLeaveTheDocumentByteIdentical) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(3));
    const std::vector<std::pair<Edit, std::string>> cases = {
        {Edit::rotate_pages({0}, 45), "rotation must be a multiple of 90 degrees"},
        {Edit::delete_pages({0, 1, 2}), "a document must keep at least one page"},
        {Edit::move_pages({7}, 0), "page 8 is not in the document, which has 3 pages"},
        {Edit::batch("Tidy", {Edit::rotate_pages({0}, 90), Edit::delete_pages({9})}),
         "page 10 is not in the document, which has 3 pages"},
    };
    for (const auto& [edit, message] : cases) {
        auto done = s.apply(id, edit);
        ASSERT_FALSE(done) << message;
        EXPECT_EQ(done.error().kind(), EditError::Kind::Organize);
        EXPECT_EQ(done.error().text(), message);
    }
    EXPECT_TRUE(s.find(id)->editor->undo.empty());
    EXPECT_EQ(text_of(s.save_bytes(id).value()), pages_pdf(3));
}

// A session whose batches draw key material from a fixed stream.
void fix_stream(Session& s) {
    s.fixed_stream = Session::FixedStream{42, {0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull}};
}

Protection protection_of(int n) {
    Protection p;
    p.open_password = "open" + std::to_string(n);
    p.permissions_password = "owner" + std::to_string(n);
    p.permissions = 0xFFFFF0C4u;
    return p;
}

// One random edit for a document of `pages` pages that is protected or not.
Edit random_edit(std::mt19937& rng, std::size_t pages, bool secured) {
    auto page = [&] { return std::uniform_int_distribution<std::size_t>(0, pages - 1)(rng); };
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0: return Edit::rotate_pages({page(), page()}, 90 * std::uniform_int_distribution<int>(-2, 3)(rng));
    case 1: return pages > 2 ? Edit::delete_pages({page()}) : Edit::rotate_pages({page()}, 180);
    case 2: return Edit::move_pages({page()}, std::uniform_int_distribution<std::size_t>(0, pages)(rng));
    case 3: return Edit::change_info("Title", "Title " + std::to_string(rng() % 1000));
    case 4: return secured ? Edit::remove_security() : Edit::protect_with_password(protection_of(int(rng() % 50)));
    default: {
        const std::size_t first = page();
        return Edit::reverse_pages({first, (first + 1) % pages});
    }
    }
}

bool secured(const Document& doc) {
    const cos::Document& store = doc.editor->store;
    return store.security_changed() ? store.writing_handler() != nullptr
                                    : store.reading_handler() != nullptr;
}

TEST(PageEditsInSession, UndoAndRedoSaveTheSameBytesAsTheRemainingEdits) {
    // With an /ID of its own, so that no save draws a fresh one.
    std::string original = pages_pdf(6);
    const std::size_t at = original.rfind("/Info 3 0 R");
    original.insert(at, "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] ");
    testing::TempDir dir;
    const bool have_qpdf = testing::tool_available("qpdf");
    for (unsigned run = 0; run < 12; ++run) {
        std::mt19937 rng(run);
        Session s;
        fix_stream(s);
        const DocId id = open_ok(s, original);
        std::vector<Edit> applied;
        std::vector<Edit> undone;
        for (int step = 0; step < 30; ++step) {
            const int what = std::uniform_int_distribution<int>(0, 9)(rng);
            if (what < 6) {
                const Document* doc = s.find(id);
                Edit edit = random_edit(rng, doc->page_count(), secured(*doc));
                auto done = s.apply(id, edit);
                ASSERT_TRUE(done) << run << "/" << step << ": " << done.error().text();
                applied.push_back(edit);
                undone.clear();
            } else if (what < 8 && !applied.empty()) {
                ASSERT_TRUE(s.undo(id));
                undone.push_back(applied.back());
                applied.pop_back();
            } else if (!undone.empty()) {
                ASSERT_TRUE(s.redo(id));
                applied.push_back(undone.back());
                undone.pop_back();
            }
        }
        ASSERT_EQ(s.find(id)->editor->undo.size(), applied.size());
        ASSERT_EQ(s.find(id)->editor->redo.size(), undone.size());

        Session direct;
        fix_stream(direct);
        const DocId other = open_ok(direct, original);
        for (const Edit& edit : applied) ASSERT_TRUE(direct.apply(other, edit)) << run;
        // Title edits stamp /ModDate from the clock, which may tick between the
        // two sessions: the stamps are left out of the comparison.
        const std::string through_undo = text_of(s.save_bytes(id).value());
        EXPECT_EQ(without_mod_dates(through_undo), without_mod_dates(text_of(direct.save_bytes(other).value())))
            << "run " << run;
        EXPECT_EQ(s.find(id)->page_count(), direct.find(other)->page_count());

        if (!have_qpdf) continue;
        const auto path = dir / ("run" + std::to_string(run) + ".pdf");
        testing::write_file(path, through_undo);
        std::vector<std::string> argv = {"qpdf", "--check", path.string()};
        if (auto keys = s.find(id)->editor->current_keys; keys.permissions)
            argv.insert(argv.begin() + 1, "--password=" + *keys.permissions);
        const auto checked = testing::run_tool(argv);
        EXPECT_EQ(checked.exit_code, 0) << "run " << run << ": " << checked.out << checked.err;
    }
}

} // namespace
} // namespace quillery::engine
