// Every edit variant: it can be built, copied and labelled, and through the
// session it either applies as one undo step (the families whose library
// exists) or is refused with its exact message, the document byte-identical.
#include <gtest/gtest.h>

#include "engine/session.hpp"
#include "engine/test_documents.hpp"

namespace quillery::engine {
namespace {

using test::open_ok;
using test::pages_pdf;
using test::text_of;

// A sample edit of the kind: with a payload where the variant has one.
std::optional<Edit> runnable(EditKind kind) {
    switch (kind) {
    case EditKind::RotatePages: return Edit::rotate_pages({0, 2}, 90);
    case EditKind::DeletePages: return Edit::delete_pages({1});
    case EditKind::MovePages: return Edit::move_pages({2}, 0);
    case EditKind::ReversePages: return Edit::reverse_pages({0, 2});
    case EditKind::InsertBlankPage: return Edit::insert_blank_page(1, 300, 400);
    case EditKind::ChangeInfo: return Edit::change_info("Subject", "Plans");
    case EditKind::Batch:
        return Edit::batch("Tidy", {Edit::rotate_pages({0}, 180), Edit::change_info("Title", "T")});
    case EditKind::ProtectWithPassword: {
        Protection p;
        p.open_password = "open";
        p.permissions_password = "owner";
        return Edit::protect_with_password(p);
    }
    default: return std::nullopt;
    }
}

TEST(EditVariants, EveryVariantAppliesOrIsRefusedLeavingTheDocumentAsItWas) {
    const std::string original = pages_pdf(3);
    std::size_t applied = 0;
    for (std::size_t k = 0; k < EDIT_KIND_COUNT; ++k) {
        const auto kind = static_cast<EditKind>(k);
        const std::string name(kind_name(kind));
        ASSERT_FALSE(name.empty()) << k;
        const std::optional<Edit> sample = runnable(kind);
        const Edit edit = sample ? *sample : Edit::pending(kind);
        const Edit copy = edit;
        EXPECT_EQ(copy.kind(), kind) << name;
        EXPECT_EQ(copy.label(), edit.label()) << name;
        EXPECT_FALSE(edit.label().text.empty()) << name;

        Session s;
        const DocId id = open_ok(s, original);
        auto done = s.apply(id, copy);
        const Document& doc = *s.find(id);
        if (sample || kind == EditKind::RemoveSecurity) {
            if (kind == EditKind::RemoveSecurity) {
                // On a document without protection it is refused.
                ASSERT_FALSE(done) << name;
                EXPECT_EQ(done.error().text(), "the document isn't protected");
            } else {
                ASSERT_TRUE(done) << name << ": " << done.error().text();
                ++applied;
                ASSERT_EQ(doc.editor->undo.size(), 1u) << name;
                EXPECT_EQ(doc.editor->undo.back().label, edit.label()) << name;
                ASSERT_TRUE(s.undo(id)) << name;
            }
        } else {
            ASSERT_FALSE(done) << name;
            EXPECT_EQ(done.error().kind(), EditError::Kind::Unavailable) << name;
            std::string words = edit.label().text;
            words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
            EXPECT_EQ(done.error().text(),
                      "\"" + words + "\" is not available in this version yet; the document was not changed")
                << name;
            EXPECT_TRUE(doc.editor->undo.empty()) << name;
        }
        EXPECT_EQ(text_of(s.save_bytes(id).value()), original) << name;
    }
    EXPECT_EQ(applied, 8u);
}

} // namespace
} // namespace quillery::engine
