#include "engine/session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cos/document_security_test_support.hpp"
#include "engine/test_documents.hpp"
#include "organize/organize.hpp"

namespace quillery::engine {
namespace {

using test::pages_pdf;
using test::open_ok;
using test::share;
using test::text_of;


std::string title_of(const Document& doc) {
    return doc.info.slot(render::inspect::InfoSlot::Title).value_or("");
}

TEST(Session, IdsAreIssuedOnceAndInOrder) {
    Session s;
    const DocId a = open_ok(s, pages_pdf(1));
    const DocId b = open_ok(s, pages_pdf(1));
    EXPECT_EQ(a.value, 1u);
    EXPECT_EQ(b.value, 2u);
    s.close(a);
    EXPECT_EQ(s.find(a), nullptr);
    EXPECT_EQ(open_ok(s, pages_pdf(1)).value, 3u);
    EXPECT_EQ(s.find(DocId{99}), nullptr);
    EXPECT_EQ(debug_form(DocId{7}), "DocId(7)");
}

TEST(Session, WorkerCountRule) {
    EXPECT_EQ(render_workers_for(1), 1u);
    EXPECT_EQ(render_workers_for(2), 1u);
    EXPECT_EQ(render_workers_for(4), 3u);
    EXPECT_EQ(render_workers_for(16), 7u);
    EXPECT_EQ(render_workers_for(0), 3u);
    EXPECT_EQ(render_workers_for(std::nullopt), 3u);
}

TEST(Session, GuardGivesThePanicText) {
    auto text = guard([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "boom");
    auto number = guard([]() -> int { throw 7; });
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error(), "unknown error");
}

TEST(Open, BuildsTheDocument) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(3), std::nullopt, "report.pdf");
    const Document& doc = *s.find(id);
    EXPECT_EQ(doc.page_count(), 3u);
    EXPECT_TRUE(doc.editor);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.change_counter, 0u);
    EXPECT_EQ(title_of(doc), "Original title");
    EXPECT_EQ(doc.display_bytes, doc.bytes);
    EXPECT_EQ(doc.display_name(), "report.pdf");
}

TEST(Open, PasswordsAskAgainAndOwnerRendersWithUserPassword) {
    const std::string file = test::encrypted(pages_pdf(2), "user", "owner", 4);
    Session s;
    auto none = s.open("e.pdf", std::nullopt, share(file), std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "the document is protected by a password");
    auto wrong = s.open("e.pdf", std::nullopt, share(file), "nope");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text(), "the password is incorrect");
    EXPECT_TRUE(s.documents.empty());
    const DocId id = open_ok(s, file, "owner");
    const Document& doc = *s.find(id);
    EXPECT_EQ(doc.page_count(), 2u);
    EXPECT_TRUE(doc.allows_modification());
    EXPECT_FALSE(doc.can_unlock());
    ASSERT_TRUE(doc.security_summary());
    EXPECT_EQ(doc.security_summary()->method, "AES, 256-bit");
}

TEST(Open, DamagedStoreStillOpensForViewing) {
    Session s;
    auto built = Session::build_document(s.trust, "d.pdf", std::nullopt, share(pages_pdf(1)),
                                         DocInfo{}, StoreOutcome{}, std::nullopt, std::nullopt);
    EXPECT_FALSE(built->editor);
    EXPECT_EQ(built->edit_error, "the document structure could not be read for editing");
    EXPECT_TRUE(built->fields->empty());
    EXPECT_TRUE(built->allows_copying());
    EXPECT_FALSE(built->allows_modification());
    EXPECT_FALSE(built->security_summary());
    const DocId id = s.commit_new(PreparedDocument{std::move(built)});
    EXPECT_TRUE(s.find(id)->modified);
    EXPECT_EQ(s.find(id)->change_counter, 1u);
    auto edit = s.apply(id, Edit::change_info("Title", "x"));
    ASSERT_FALSE(edit);
    EXPECT_EQ(edit.error().text(),
              "this document can't be edited: the document structure could not be read for editing");
    // A read-only document saves as its bytes and cannot be rewritten.
    EXPECT_EQ(*s.save_bytes(id), s.find(id)->bytes);
    EXPECT_TRUE(s.check_save(id, share("anything")));
    EXPECT_EQ(s.save_full_bytes(id).error().text(),
              "this document can't be edited: the document structure could not be read for editing");
}

TEST(Edits, TitleEditUndoRedo) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(2));
    Document& doc = *s.find(id);
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "Quarterly report")));
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.change_counter, 1u);
    EXPECT_EQ(title_of(doc), "Quarterly report");
    EXPECT_NE(doc.bytes, doc.editor->base_bytes);
    EXPECT_EQ(doc.editor->undo.back().label.text, "Change Title");
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(title_of(doc), "Original title");
    EXPECT_FALSE(doc.modified);
    ASSERT_TRUE(s.redo(id));
    EXPECT_EQ(title_of(doc), "Quarterly report");
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.change_counter, 3u);
}

TEST(Edits, UndoStepsShareTheFileBytes) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(3));
    for (const char* t : {"a", "b", "c"}) ASSERT_TRUE(s.apply(id, Edit::change_info("Title", t)));
    const Editor& editor = *s.find(id)->editor;
    // Each snapshot holds only its own pending edits; the bytes are one buffer.
    for (const UndoEntry& entry : editor.undo) {
        EXPECT_EQ(entry.store.file_bytes(), editor.store.file_bytes());
        EXPECT_LE(entry.store.edits().size(), editor.store.edits().size());
    }
    EXPECT_EQ(editor.store.edits().size(), 1u); // the Info dictionary, changed three times
}

TEST(Edits, UndoKeepsAtMostAHundredSteps) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(1));
    for (int i = 0; i < 105; ++i) ASSERT_TRUE(s.apply(id, Edit::change_info("Subject", std::to_string(i))));
    EXPECT_EQ(s.find(id)->editor->undo.size(), UNDO_LIMIT);
}

TEST(Edits, MissingLibrariesRefuseAndChangeNothing) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(2));
    Document& doc = *s.find(id);
    const SharedBuffer before = doc.bytes;
    auto rotate = s.apply(id, Edit::pending(EditKind::RotatePages));
    ASSERT_FALSE(rotate);
    EXPECT_EQ(rotate.error().kind(), EditError::Kind::Unavailable);
    EXPECT_EQ(rotate.error().text(),
              "\"rotate pages\" is not available in this version yet; the document was not changed");
    // A batch stops at the refusal and the title change before it is dropped too.
    auto batch = s.apply(id, Edit::batch("Tidy", {Edit::change_info("Title", "x"),
                                                  Edit::pending(EditKind::AddLink)}));
    ASSERT_FALSE(batch);
    EXPECT_EQ(doc.bytes, before);
    EXPECT_EQ(title_of(doc), "Original title");
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(s.apply(DocId{77}, Edit::change_info("Title", "x")).error().text(), "no such document");
}

TEST(Edits, ScopesLabelsAndPermissions) {
    EXPECT_EQ(scope_of(Edit::change_info("Title", "x")), Scope::Info);
    EXPECT_EQ(scope_of(Edit::batch("b", {})), Scope::Document);
    EXPECT_EQ(scope_of(Edit::batch("b", {Edit::pending(EditKind::FillField),
                                         Edit::pending(EditKind::ClearForm)})),
              Scope::FormValues);
    EXPECT_EQ(scope_of(Edit::batch("b", {Edit::pending(EditKind::MoveComment),
                                         Edit::pending(EditKind::DeleteLink)})),
              Scope::Document);
    EXPECT_EQ(Edit::change_info("CustomKey", "v").label().text, "Change CustomKey");
    EXPECT_EQ(plural("Rotate page", "Rotate pages", 0).text, "Rotate pages");
    EXPECT_EQ(plural("Rotate page", "Rotate pages", 1).text, "Rotate page");
    EXPECT_EQ(Label::with("Insert pages from {name}", "a.pdf").text, "Insert pages from a.pdf");

    PermissionFlags annotate_only{true, false, 32};
    auto mixed = check_permission(Edit::batch("b", {Edit::pending(EditKind::AddAnnotation),
                                                    Edit::pending(EditKind::RotatePages)}),
                                  annotate_only);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().text(),
              "the document's security settings don't allow page changes; open it with the owner "
              "password to make this change");
    PermissionFlags every_bit{true, false, 0xFFFFFFFFu};
    EXPECT_FALSE(check_permission(Edit::pending(EditKind::ProtectWithPassword), every_bit));
    PermissionFlags no_high_print{true, false, 0xFFFFFFFFu & ~2048u};
    EXPECT_FALSE(check_permission(Edit::pending(EditKind::ConvertToStandard), no_high_print));
    EXPECT_TRUE(check_permission(Edit::pending(EditKind::ConvertToStandard), every_bit));
    PermissionFlags owner{true, true, 0};
    EXPECT_TRUE(check_permission(Edit::pending(EditKind::ProtectWithPassword), owner));
    PermissionFlags fill{true, false, 256};
    EXPECT_TRUE(check_permission(Edit::pending(EditKind::FillField), fill));
}

TEST(Edits, ForbiddenByTheDocumentsPermissions) {
    const std::string file = test::encrypted(pages_pdf(1), "user", "owner", 4 | 16);
    Session s;
    const DocId id = open_ok(s, file, "user");
    auto refused = s.apply(id, Edit::change_info("Title", "x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "the document's security settings don't allow changes to the document; open it with "
              "the owner password to make this change");
    EXPECT_TRUE(s.find(id)->can_unlock());
    EXPECT_EQ(s.unlock(id, "wrong").error().text(), "the password is incorrect");
    ASSERT_TRUE(s.unlock(id, "owner"));
    EXPECT_FALSE(s.find(id)->can_unlock());
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "x")));
    // Unlocking an unlocked document asks nothing.
    EXPECT_TRUE(s.unlock(id, "anything"));
}

TEST(Saving, UnchangedIncrementalAndFull) {
    Session s;
    const std::string original = pages_pdf(3);
    const DocId id = open_ok(s, original);
    Document& doc = *s.find(id);
    auto same = s.save_bytes(id);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, doc.editor->base_bytes); // the very buffer

    s.clock = [] { return std::int64_t{1'700'000'000}; };
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "Saved title")));
    auto update = s.save_bytes(id);
    ASSERT_TRUE(update) << update.error().text();
    const std::string written = text_of(*update);
    EXPECT_TRUE(written.starts_with(original));
    EXPECT_NE(written.find("/ModDate (D:20231114221320Z)"), std::string::npos);
    ASSERT_TRUE(s.check_save(id, *update));

    auto full = s.save_full_bytes(id);
    ASSERT_TRUE(full);
    EXPECT_FALSE(text_of(*full).starts_with(original));
    ASSERT_TRUE(s.check_save(id, *full));

    ASSERT_TRUE(s.mark_saved(id, *update, "/tmp/folder/saved.pdf"));
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.name, "saved.pdf");
    EXPECT_EQ(doc.editor->base_bytes, *update);
    EXPECT_EQ(doc.editor->undo.size(), 1u); // an ordinary edit keeps its undo step
    EXPECT_EQ(title_of(doc), "Saved title");
    EXPECT_EQ(*s.save_bytes(id), *update);
}

TEST(Saving, CheckRefusesAnotherPageCount) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(5));
    auto check = s.check_save(id, share(pages_pdf(4)));
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().text(),
              "the edited document could not be reopened: the file is not a readable PDF: the edit "
              "changed the page count from 5 to 4");
    auto junk = s.check_save(id, share("not a pdf"));
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().text().starts_with("the edited document could not be reopened: "));
    EXPECT_FALSE(s.find(id)->modified);
}

TEST(Saving, MarkSavedNamesFromThePath) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(1));
    ASSERT_TRUE(s.mark_saved(id, s.find(id)->bytes, "docs/.."));
    EXPECT_EQ(s.find(id)->name, "docs/..");
}

TEST(Saving, RevertAfterSaveReturnsToTheSavedBytes) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(2));
    Document& doc = *s.find(id);
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "First save")));
    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "Unsaved")));
    ASSERT_TRUE(s.revert(id));
    EXPECT_EQ(title_of(doc), "First save");
    EXPECT_FALSE(doc.modified);
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_EQ(doc.bytes, *saved);
}

TEST(Saving, RevisionsOpenAsNewDocuments) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(1), std::nullopt, "name.pdf");
    for (const char* t : {"one", "two"}) {
        ASSERT_TRUE(s.apply(id, Edit::change_info("Title", t)));
        auto saved = s.save_bytes(id);
        ASSERT_TRUE(saved);
        ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
    }
    auto second = s.open_revision(id, 2);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(s.find(*second)->name, "name (revision 2).pdf");
    EXPECT_EQ(title_of(*s.find(*second)), "one");
    EXPECT_EQ(s.open_revision(id, 4).error(), "the document has 3 revision(s)");
    EXPECT_EQ(s.open_revision(id, 0).error(), "the document has 3 revision(s)");
    s.find(id)->name = "a.pdf.pdf";
    EXPECT_EQ(s.find(*s.open_revision(id, 1))->name, "a (revision 1).pdf");
    s.find(id)->name = "Report.PDF";
    EXPECT_EQ(s.find(*s.open_revision(id, 1))->name, "Report.PDF (revision 1).pdf");
}

TEST(Saving, ReloadKeepsIdentityAndDisplaySettings) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(1));
    ASSERT_TRUE(s.set_hide_comments(id, true));
    EXPECT_FALSE(s.set_hide_comments(id, true));
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "x")));
    const std::uint64_t counter = s.find(id)->change_counter;
    ASSERT_TRUE(s.reload(id, share(pages_pdf(4))));
    const Document& doc = *s.find(id);
    EXPECT_EQ(doc.page_count(), 4u);
    EXPECT_TRUE(doc.render_config.hide_comments);
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.change_counter, counter + 1);
    EXPECT_EQ(s.documents.size(), 1u);
    EXPECT_EQ(s.reload(DocId{9}, share(pages_pdf(1))).error().text(),
              "the file is not a readable PDF: the document is not open");
    EXPECT_FALSE(s.reload(id, share("junk")));
    EXPECT_EQ(s.find(id)->page_count(), 4u);
}

// A form with one password field and one ordinary text field.
std::string password_form() {
    return pages_pdf(1, "/AcroForm << /Fields [100 0 R 101 0 R] >>",
                     {"<< /FT /Tx /Ff 8192 /T (pin) /Type /Annot /Subtype /Widget /Rect [0 0 50 20] "
                      "/P 10 0 R /AP << /N 102 0 R >> >>",
                      "<< /FT /Tx /T (name) /V (Alice) /Type /Annot /Subtype /Widget /Rect [0 30 50 50] >>",
                      "<< /Type /XObject /Subtype /Form /BBox [0 0 50 20] /Length 0 >>\nstream\n\nendstream"});
}

TEST(Saving, PasswordValuesNeverReachAWrittenFile) {
    Session s;
    const DocId id = open_ok(s, password_form());
    Document& doc = *s.find(id);
    ASSERT_EQ(doc.fields->size(), 2u);
    // The typed value, as filling the field leaves it in the working store.
    ASSERT_TRUE(doc.editor->store.update_dict(cos::ObjRef{100, 0}, [](cos::Dict& d) {
        d.set("V", cos::Object::string("s3cret-pin"));
    }));
    doc.modified = true;
    ++doc.change_counter;
    // What a reader of the written file finds in its fields.
    auto values_in = [](const SharedBuffer& bytes) {
        std::vector<std::string> values;
        auto reopened = cos::Document::open(bytes);
        EXPECT_TRUE(reopened);
        const auto list = forms::fields_with_adopted(*reopened);
        for (const forms::Field& f : list->fields)
            for (const std::string& v : f.values) values.push_back(f.full_name + "=" + v);
        return values;
    };
    EXPECT_THAT(values_in(doc.editor->store.file_bytes()), ::testing::Contains("name=Alice"));
    for (auto bytes : {s.save_bytes(id), s.save_full_bytes(id)}) {
        ASSERT_TRUE(bytes) << bytes.error().text();
        EXPECT_THAT(values_in(*bytes), ::testing::ElementsAre("pin=", "name=Alice"));
    }
    auto snapshots = s.autosave_snapshots();
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_THAT(values_in(snapshots[0].bytes), ::testing::ElementsAre("pin=", "name=Alice"));
    EXPECT_TRUE(s.autosave_snapshots().empty());

    auto saved = s.save_bytes(id);
    ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
    EXPECT_THAT(forms::password_values(doc.editor->store),
                ::testing::ElementsAre(std::pair<std::string, std::string>{"pin", "s3cret-pin"}));
}

TEST(NewDocuments, WriteNewChecksWhatItWrote) {
    Session s;
    cos::Document blank = cos::Document::new_empty();
    auto bytes = s.write_new(blank);
    ASSERT_TRUE(bytes) << bytes.error().text();
    auto reopened = cos::Document::open(*bytes);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*organize::page_count(*reopened), 0u);
    auto prepared = s.prepare_open("new.pdf", std::nullopt, *bytes, std::nullopt);
    ASSERT_TRUE(prepared);
    const DocId id = s.commit_new(std::move(*prepared));
    const auto snaps = s.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].id, id);
    EXPECT_FALSE(snaps[0].path);
    // A created document stays modified after a revert.
    ASSERT_TRUE(s.revert(id));
    EXPECT_TRUE(s.find(id)->modified);
}

TEST(DisplaySettings, LayersAndRadioGroups) {
    const std::string file = pages_pdf(
        1,
        "/OCProperties << /OCGs [100 0 R 101 0 R 102 0 R] /D << /OFF [101 0 R] /RBGroups [[100 0 R 101 0 R]] >> >>",
        {"<< /Type /OCG /Name (A) >>", "<< /Type /OCG /Name (B) >>", "<< /Type /OCG /Name (C) >>"});
    Session s;
    const DocId id = open_ok(s, file);
    Document& doc = *s.find(id);
    ASSERT_EQ(doc.info.layers.size(), 3u);
    EXPECT_FALSE(doc.info.layers[1].visible);
    using C = Session::LayerChange;
    EXPECT_TRUE(s.set_layer_state(id, {C{Session::LayerOp::Toggle, {101, 0}}}, true));
    EXPECT_TRUE(doc.info.layers[1].visible);
    EXPECT_FALSE(doc.info.layers[0].visible);
    EXPECT_EQ(doc.render_config.layers->size(), 3u);
    EXPECT_TRUE(s.set_layer_state(id, {C{Session::LayerOp::Toggle, {101, 0}}}, true));
    EXPECT_FALSE(doc.info.layers[1].visible);
    EXPECT_FALSE(doc.info.layers[0].visible);
    EXPECT_FALSE(s.set_layer_state(id, {C{Session::LayerOp::Off, {55, 0}}}, true));
    EXPECT_FALSE(s.set_layer_visible(id, 9, true));
    EXPECT_TRUE(s.set_layer_visible(id, 2, false));
    EXPECT_FALSE(s.set_layer_visible(id, 2, false));
}

TEST(Queries, DisplayNameAndFonts) {
    Session s;
    const std::string shown = pages_pdf(1, "/ViewerPreferences << /DisplayDocTitle true >>");
    const DocId id = open_ok(s, shown, std::nullopt, "file.pdf");
    EXPECT_EQ(s.find(id)->display_name(), "Original title");
    for (const char* hidden : {"Untitled", "about:blank", "  "}) {
        ASSERT_TRUE(s.apply(id, Edit::change_info("Title", hidden)));
        EXPECT_EQ(s.find(id)->display_name(), "file.pdf") << hidden;
    }
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "About: the plan")));
    EXPECT_EQ(s.find(id)->display_name(), "About: the plan");
    EXPECT_TRUE(s.find(id)->fonts_stale);
    s.refresh_fonts(id);
    EXPECT_FALSE(s.find(id)->fonts_stale);
    EXPECT_TRUE(s.find(id)->has_info("Title"));
    EXPECT_FALSE(s.find(id)->has_info("Nope"));
}

} // namespace
} // namespace quillery::engine

namespace quillery::engine {
namespace {

// A document protected for Alice's certificate, opened the way the
// interface does it: the store with her key, then the document built from it.
TEST(Certificates, OpenedWithADigitalIdEditsAndSaves) {
    using namespace cos::security_test;
    auto plain = cos::Document::open(share(pages_pdf(2)));
    ASSERT_TRUE(plain);
    auto made = crypt::protect_for_certificates(crypt::CmsEnvelopes(), {alice().certificate},
                                                0x4 | 0x8 | 0x10, true);
    ASSERT_TRUE(made);
    ASSERT_TRUE(plain->set_public_key_encryption(made->encryption, made->handler));
    auto file = cos::write_full_with_flate_level(*plain, cos::WriteOptions{}, 6);
    ASSERT_TRUE(file);
    const SharedBuffer bytes = base::share(std::move(*file));

    Session s;
    auto refused = s.prepare_open("c.pdf", std::nullopt, bytes, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "the file is not a readable PDF: this PDF requires the matching certificate and private key");

    auto store = cos::Document::open_as(bytes, holder_of(alice()), OPEN_DECODE_LIMIT);
    ASSERT_TRUE(store) << store.error().text();
    auto shown = Session::build_document(s.trust, "c.pdf", std::nullopt, bytes, DocInfo{},
                                         StoreOutcome{std::move(*store), std::nullopt},
                                         std::nullopt, std::nullopt);
    // The renderer has no key: it draws a plain copy.
    EXPECT_NE(shown->display_bytes, bytes);
    auto drawn = render::inspect::inspect(shown->display_bytes, nullptr);
    ASSERT_TRUE(drawn) << drawn.error().text() << " (" << shown->display_bytes->size() << " bytes)";
    EXPECT_EQ(drawn->pages.size(), 2u);
    ASSERT_TRUE(Session::refresh_with_indexes(*shown, true));
    const DocId id = s.commit_open(PreparedDocument{std::move(shown)});
    Document& doc = *s.find(id);
    EXPECT_EQ(doc.page_count(), 2u);
    EXPECT_FALSE(doc.can_unlock());

    auto edited = s.apply(id, Edit::change_info("Title", "Sealed"));
    ASSERT_TRUE(edited) << edited.error().text();
    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_TRUE(text_of(*saved).starts_with(text_of(bytes)));
    ASSERT_TRUE(s.check_save(id, *saved));
    ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
    EXPECT_EQ(title_of(doc), "Sealed");
}

} // namespace
} // namespace quillery::engine

namespace quillery::engine {
namespace {

TEST(Saving, SignedDocumentsAreNeverRewritten) {
    const std::string file = pages_pdf(
        1, "/AcroForm << /Fields [100 0 R] /SigFlags 3 >>",
        {"<< /FT /Sig /T (Signature1) /V 101 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] >>",
         "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>"});
    Session s;
    const DocId id = open_ok(s, file);
    const Document& doc = *s.find(id);
    ASSERT_TRUE(doc.is_signed());
    EXPECT_EQ(doc.signatures->front().status, sign::NOT_VALIDATED);
    EXPECT_EQ(*s.save_bytes(id), doc.editor->base_bytes);
    auto full = s.save_full_bytes(id);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().text(),
              "this document is signed: rewriting it would invalidate its signatures (save it "
              "incrementally instead)");
    ASSERT_TRUE(s.apply(id, Edit::change_info("Title", "After signing")));
    auto update = s.save_bytes(id);
    ASSERT_TRUE(update);
    EXPECT_TRUE(text_of(*update).starts_with(file));
}

} // namespace
} // namespace quillery::engine

namespace quillery::engine {
namespace {

Protection protection(std::optional<std::string> open, std::optional<std::string> perms,
                      crypt::EncryptionLevel level = crypt::EncryptionLevel::Aes256) {
    Protection p;
    p.open_password = std::move(open);
    p.permissions_password = std::move(perms);
    p.permissions = 4;
    p.level = level;
    return p;
}

TEST(Protection, ChecksOfTheDialog) {
    using L = crypt::EncryptionLevel;
    struct Case {
        Protection p;
        const char* error; // nullptr: accepted
    } cases[] = {
        {protection(std::nullopt, std::nullopt),
         "enter a password to open the document, a permissions password, or both"},
        {protection("", ""), "enter a password to open the document, a permissions password, or both"},
        {protection("\xC2\xAD", std::nullopt),
         "passwords can't be empty or made only of characters that passwords ignore, such as soft "
         "hyphens"},
        {protection("pässword", std::nullopt, L::Aes128),
         "this compatibility level supports only plain ASCII passwords; use AES-256"},
        {protection("same", "same"), "the open password and the permissions password must be different"},
        {protection("a\xC2\xAD" "b", "ab"),
         "the open password and the permissions password must be different (PDF readers treat "
         "these two as the same password)"},
        {protection("open", std::nullopt), nullptr},
        {protection(std::nullopt, "owner", L::Rc4_128), nullptr},
    };
    for (const Case& c : cases) {
        auto checked = c.p.validate();
        if (!c.error) {
            EXPECT_TRUE(checked) << checked.error().text();
            continue;
        }
        ASSERT_FALSE(checked) << c.error;
        EXPECT_EQ(checked.error().kind(), EditError::Kind::Protection);
        EXPECT_EQ(checked.error().text(), c.error);
    }
    Protection rc4_40 = protection("u", "o", L::Rc4_40);
    rc4_40.permissions = 4 | 256;
    EXPECT_FALSE(rc4_40.validate());
    EXPECT_EQ(protection("u", std::nullopt).permission_bits(), 0xFFFFFFFFu);
    EXPECT_EQ(protection("u", "o").permission_bits(), 4u);
}

TEST(Protection, ProtectSaveReopenAndRemove) {
    Session s;
    const DocId id = open_ok(s, pages_pdf(2));
    Document& doc = *s.find(id);
    auto none = s.apply(id, Edit::remove_security());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "the document isn't protected");

    ASSERT_TRUE(s.apply(id, Edit::protect_with_password(protection("open-pw", std::nullopt))));
    EXPECT_EQ(doc.editor->current_keys, (Keys{"open-pw", "open-pw"}));
    EXPECT_EQ(doc.password, "open-pw");
    EXPECT_EQ(doc.editor->undo.back().label.text, "Protect with password");
    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().text();
    ASSERT_TRUE(s.check_save(id, *saved));
    ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
    EXPECT_EQ(doc.editor->saved_keys, (Keys{"open-pw", "open-pw"}));

    Session other;
    auto locked = other.open("p.pdf", std::nullopt, *saved, std::nullopt);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().text(), "the document is protected by a password");
    const DocId reopened = open_ok(other, text_of(*saved), "open-pw");
    EXPECT_EQ(title_of(*other.find(reopened)), "Original title");

    ASSERT_TRUE(s.apply(id, Edit::remove_security()));
    EXPECT_EQ(doc.editor->current_keys, Keys{});
    auto plain = s.save_bytes(id);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(s.check_save(id, *plain));
    EXPECT_TRUE(Session{}.open("plain.pdf", std::nullopt, *plain, std::nullopt));
    // Revert goes back to the protected saved file with the saved keys.
    ASSERT_TRUE(s.revert(id));
    EXPECT_EQ(doc.editor->current_keys, (Keys{"open-pw", "open-pw"}));
}

TEST(Protection, UserPasswordCannotChangeSecurity) {
    const std::string file = test::encrypted(pages_pdf(1), "user", "owner", 0xFFFFFFFFu);
    Session s;
    const DocId id = open_ok(s, file, "user");
    auto refused = s.apply(id, Edit::protect_with_password(protection(std::nullopt, std::nullopt)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "the document's security settings don't allow changing security; open it with the "
              "owner password to make this change");
    // Directly through run_edit too (previews call it without the session's check).
    cos::Document copy = s.find(id)->editor->store;
    EditCtx ctx;
    EXPECT_EQ(run_edit(copy, Edit::remove_security(), ctx).error().kind(), EditError::Kind::Forbidden);
}

} // namespace
} // namespace quillery::engine
