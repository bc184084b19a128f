#include "widgets/appearance.hpp"
#include "widgets/buttons.hpp"
#include "widgets/help_links.hpp"
#include "widgets/modal.hpp"
#include "widgets/offscreen.hpp"
#include "widgets/text_field.hpp"
#include "widgets/theme.hpp"
#include "widgets/toast.hpp"
#include "widgets/toggles.hpp"

#include <gtest/gtest.h>

namespace quillery::widgets {

// Found by argument lookup, so failing pixel checks print as colours.
void PrintTo(const Color32& c, std::ostream* os) {
    *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace {

class Widgets : public ::testing::Test {
  protected:
    void SetUp() override {
        ui = Offscreen::create(400, 300);
        ASSERT_TRUE(ui) << "the interface fonts could not be loaded";
    }
    // Runs a frame with `body` placed at (x, y).
    void at(float x, float y, const std::function<void()>& body) {
        ui->frame([&] {
            ImGui::SetCursorScreenPos({x, y});
            body();
        });
    }
    const AccessNode* find(std::string_view label) const {
        for (auto& n : ui->widgets().access)
            if (n.label == label)
                return &n;
        return nullptr;
    }
    std::unique_ptr<Offscreen> ui;
};

// An opaque colour as it lands on the canvas.
Color32 opaque(Color32 c) { return {c.r, c.g, c.b, 255}; }

TEST_F(Widgets, PillButtonLooksAndReports) {
    Tokens t = Tokens::light();
    Response plain, primary;
    at(20, 20, [&] {
        plain = pill_button("OK", false, false, true);
        primary = pill_button("Apply", true);
    });
    EXPECT_FLOAT_EQ(plain.max.y - plain.min.y, 28);
    EXPECT_GT(plain.max.x - plain.min.x, 26); // label + 26
    SoftCanvas c = ui->render(t.bg);
    // inside the plain pill, left of the label: the card colour; its edge: the border
    EXPECT_EQ(c.at(int(plain.min.x) + 6, int(plain.min.y) + 14), opaque(t.card));
    EXPECT_EQ(c.at(int(plain.min.x) + 14, int(plain.min.y)), opaque(t.border));
    EXPECT_EQ(c.at(int(primary.min.x) + 6, int(primary.min.y) + 14), opaque(t.accent));
    // the label is drawn: some pixel in the middle is dark text
    bool ink = false;
    for (int x = int(plain.min.x) + 10; x < int(plain.max.x) - 10; ++x)
        ink = ink || c.at(x, int(plain.min.y) + 14).r < 120;
    EXPECT_TRUE(ink);
    const AccessNode* n = find("OK");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->role, Role::Button);
    EXPECT_EQ(n->selected, true);
    EXPECT_TRUE(n->enabled);
    EXPECT_FALSE(find("Apply")->selected);
}

TEST_F(Widgets, HeldPrimaryPillDarkensAndClicks) {
    EXPECT_EQ(darkened(Tokens::light().accent), Color32::rgb(21, 77, 175));
    Response r;
    at(20, 20, [&] { r = pill_button("Go", true); });
    ImVec2 mid{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    ui->mouse(mid.x, mid.y, true);
    for (int i = 0; i < 12; ++i)
        at(20, 20, [&] { r = pill_button("Go", true); });
    EXPECT_TRUE(r.held);
    SoftCanvas c = ui->render(Tokens::light().bg);
    EXPECT_EQ(c.at(int(r.min.x) + 6, int(mid.y)), Color32::rgb(21, 77, 175));
    ui->mouse(mid.x, mid.y, false);
    at(20, 20, [&] { r = pill_button("Go", true); });
    EXPECT_TRUE(r.clicked);
}

TEST_F(Widgets, DarkThemeRepaintsEverything) {
    ui->frame([] {});
    ImGui::SetCurrentContext(ui->context());
    apply(ThemeKind::Dark);
    EXPECT_EQ(current_tokens().kind, ThemeKind::Dark);
    Response r;
    at(20, 20, [&] { r = pill_button("OK", false); });
    SoftCanvas c = ui->render(Color32::rgb(255, 0, 255));
    Tokens d = Tokens::dark();
    EXPECT_EQ(c.at(300, 250), opaque(d.surface)); // the host window's fill
    EXPECT_EQ(c.at(int(r.min.x) + 6, int(r.min.y) + 14), opaque(d.card));
}

TEST_F(Widgets, CheckboxTogglesAndMirrors) {
    bool value = false;
    Response r;
    at(20, 20, [&] { r = checkbox("Keep", value); });
    ui->mouse(r.min.x + 8, r.min.y + 10, true);
    at(20, 20, [&] { r = checkbox("Keep", value); });
    ui->mouse(r.min.x + 8, r.min.y + 10, false);
    at(20, 20, [&] { r = checkbox("Keep", value); });
    EXPECT_TRUE(value);
    at(20, 20, [&] { r = checkbox("Keep", value); });
    EXPECT_EQ(find("Keep")->role, Role::CheckBox);
    EXPECT_EQ(find("Keep")->selected, true);
    SoftCanvas c = ui->render(Tokens::light().bg);
    float cy = (r.min.y + r.max.y) / 2;
    EXPECT_EQ(c.at(int(r.min.x) + 2, int(cy) - 5), opaque(Tokens::light().accent)); // box at the left

    ui->widgets().rtl = true;
    ui->mouse(0, 0, false);
    at(20, 20, [&] { r = checkbox("Keep", value); });
    c = ui->render(Tokens::light().bg);
    EXPECT_EQ(c.at(int(r.max.x) - 3, int(cy) - 5), opaque(Tokens::light().accent)); // at the right
    EXPECT_NE(c.at(int(r.min.x) + 2, int(cy) - 5), opaque(Tokens::light().accent));

    int choice = 1;
    at(20, 80, [&] { r = radio_value(choice, 2, "Two"); });
    ui->mouse(r.min.x + 8, r.min.y + 10, true);
    at(20, 80, [&] { radio_value(choice, 2, "Two"); });
    ui->mouse(r.min.x + 8, r.min.y + 10, false);
    at(20, 80, [&] { radio_value(choice, 2, "Two"); });
    EXPECT_EQ(choice, 2);
}

TEST_F(Widgets, PasswordFieldIsMaskedOnScreenAndInTheTree) {
    std::string secret;
    FieldResponse r;
    auto draw = [&] {
        Field f = Field::single(secret);
        f.password = true;
        f.label = "Password";
        r = show(f);
    };
    at(20, 20, draw);
    ui->mouse(r.min.x + 20, r.min.y + 10, true);
    at(20, 20, draw);
    ui->mouse(r.min.x + 20, r.min.y + 10, false);
    at(20, 20, draw);
    EXPECT_TRUE(r.focused);
    ui->io().AddInputCharactersUTF8("hunter2");
    at(20, 20, draw);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(secret, "hunter2");
    at(20, 20, draw);
    const AccessNode* n = find("Password");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->role, Role::PasswordInput);
    ASSERT_TRUE(n->value);
    EXPECT_EQ(*n->value, masked("hunter2"));
    EXPECT_EQ(n->value->find("hunter"), std::string::npos);

    // backspace edits; a plain field reports its text
    ui->press_key(ImGuiKey_Backspace, true);
    at(20, 20, draw);
    ui->press_key(ImGuiKey_Backspace, false);
    EXPECT_EQ(secret, "hunter");
    std::string name = "Ada";
    at(20, 80, [&] {
        Field f = Field::single(name);
        f.label = "Name";
        show(f);
    });
    EXPECT_EQ(find("Name")->value, "Ada");
    EXPECT_EQ(find("Name")->role, Role::TextInput);
}

TEST_F(Widgets, ModalFrameDimsTheBackdropAndAsksToClose) {
    Tokens t = Tokens::light();
    ModalResponse m;
    auto draw = [&] { m = show_modal("dialog", [] { pill_button("Close", false); }); };
    for (int i = 0; i < 30; ++i) // the backdrop fades in over a few frames
        ui->frame(draw);
    ASSERT_TRUE(m.shown);
    EXPECT_TRUE(m.topmost);
    EXPECT_FALSE(m.should_close());
    SoftCanvas c = ui->render(t.bg);
    // the backdrop: the host window's fill darkened by black at alpha 100
    Color32 dim = blend(opaque(t.surface), Color32::rgb(0, 0, 0), 100.0F / 255.0F);
    Color32 corner = c.at(30, 150); // left of the dialog, inside the host window
    EXPECT_NEAR(corner.r, dim.r, 1);
    EXPECT_NEAR(corner.g, dim.g, 1);
    // the frame: card colour, centred
    ImVec2 mid{(m.min.x + m.max.x) / 2, (m.min.y + m.max.y) / 2};
    EXPECT_NEAR(mid.x, 200, 1);
    EXPECT_NEAR(mid.y, 150, 1);
    EXPECT_EQ(c.at(int(m.min.x) + 5, int(mid.y)), opaque(t.card));
    ASSERT_TRUE(find("dialog"));
    EXPECT_EQ(find("dialog")->role, Role::Dialog);
    ImVec2 a, b;
    EXPECT_TRUE(modal_rect("dialog", a, b));

    ui->press_key(ImGuiKey_Escape, true);
    ui->frame(draw);
    ui->press_key(ImGuiKey_Escape, false);
    EXPECT_TRUE(m.should_close());
    ui->mouse(3, 3, true);
    ui->frame(draw);
    EXPECT_TRUE(m.backdrop_clicked);
}

TEST_F(Widgets, IconsDrawInTheirTintAndMirror) {
    if (icon_sources_missing != 0)
        GTEST_SKIP() << "the icon packages were not installed when the build was configured";
    Tokens t = Tokens::light();
    at(0, 0, [&] {
        paint_icon(*ImGui::GetWindowDrawList(), {100, 100}, {124, 124}, "square", t.accent, 24);
        paint_icon(*ImGui::GetWindowDrawList(), {200, 100}, {224, 124}, "no-such-icon", t.accent, 24);
    });
    SoftCanvas c = ui->render(Color32::rgb(255, 255, 255));
    // the square's outline runs near x = 103 (a 3..21 square in the 24 box)
    c.save_ppm("/tmp/quillery_icons_test.ppm");
    bool tinted = false;
    for (int x = 100; x < 106; ++x) {
        Color32 p = c.at(x, 112);
        // the outline straddles pixel edges: a strong blend toward the tint
        tinted = tinted || (p.b > 200 && p.r < 130);
    }
    EXPECT_TRUE(tinted);
    EXPECT_EQ(c.at(112, 112), Color32::rgb(255, 255, 255)); // hollow middle
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ(c.at(100 + x, 100 + y), c.at(200 + x, 100 + y)); // fallback is the square

    // chevron-right points the other way in a right-to-left interface
    auto ink_left = [&](bool rtl) {
        ui->widgets().rtl = rtl;
        at(0, 0, [&] {
            paint_icon(*ImGui::GetWindowDrawList(), {100, 100}, {124, 124}, "chevron-right", t.text, 24);
        });
        SoftCanvas k = ui->render(Color32::rgb(255, 255, 255));
        // the chevron's tip lies on the middle row: right of centre, or
        // left of it when mirrored
        int first = -1;
        for (int x = 0; x < 24 && first < 0; ++x)
            if (k.at(100 + x, 112).r < 128)
                first = x;
        return first >= 0 && first < 12;
    };
    EXPECT_FALSE(ink_left(false));
    EXPECT_TRUE(ink_left(true));
}

TEST_F(Widgets, ToastExpiresAndProgressReports) {
    std::optional<Toast> toast = Toast{"Saved", 0.05F};
    ui->frame([&] { show_toast(toast, 0.02F); });
    ASSERT_TRUE(toast);
    EXPECT_EQ(find("Saved")->role, Role::Alert);
    ui->frame([&] { show_toast(toast, 0.02F); });
    ui->frame([&] { show_toast(toast, 0.02F); });
    EXPECT_FALSE(toast);
    ui->frame([&] { progress_notice("Compressing", 0.25F); });
    ASSERT_TRUE(find("Compressing"));
    EXPECT_EQ(find("Compressing")->value, "25%");
}

TEST_F(Widgets, TextHelpersElideWrapAndMirror) {
    TextBox box;
    std::string long_text(200, 'a');
    ui->frame([&] {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        EXPECT_EQ(paint_left(dl, "Hello", {13}, Tokens::light().text, 10, 50, INFINITY, 0, 400).max.x, 10);
        EXPECT_EQ(paint_left(dl, "Hello", {13}, Tokens::light().text, 10, 50, 0, 0, 400).max.x, 10);
        box = paint_left(dl, long_text, {13}, Tokens::light().text, 10, 50, 300, 0, 400);
    });
    EXPECT_GT(box.max.x - box.min.x, 200); // a long prefix with the ellipsis
    EXPECT_LE(box.max.x - box.min.x, 300);
    ui->widgets().rtl = true;
    ui->frame([&] {
        box = paint_left(*ImGui::GetWindowDrawList(), "Hello", {13}, Tokens::light().text, 10, 50, 300,
                         0, 400);
    });
    EXPECT_NEAR(box.max.x, 390, 0.5); // ends 10 points left of the right edge
    ui->widgets().rtl = false;

    TextBox one, many;
    std::string words = "one two three four five six seven eight nine ten eleven twelve";
    at(20, 20, [&] {
        ImGui::PushItemWidth(100);
        ImGui::BeginChild("narrow", {120, 200});
        one = wrapped_text(words, {13}, Tokens::light().text, true);
        many = wrapped_text(words, {13}, Tokens::light().text, false);
        wrapped_text("ÙØ±Ø­Ø¨Ø§ world", {13}, Tokens::light().text);
        section_title("Appearance");
        ImGui::EndChild();
    });
    EXPECT_GT(many.max.y - many.min.y, 3 * (one.max.y - one.min.y));
    ASSERT_TRUE(find(words));
    EXPECT_EQ(find(words)->role, Role::Label);
    EXPECT_TRUE(find("APPEARANCE"));
}

TEST_F(Widgets, ThemeCardsRunTheirCommandsAndKeepTheirPalette) {
    std::vector<std::string> ran;
    RunCommand run = [&](std::string_view id) { ran.emplace_back(id); };
    auto draw = [&] { ImGui::SetCursorScreenPos({10, 10}); theme_cards_row(ThemeKind::Light, run); };
    ui->frame(draw);
    ASSERT_TRUE(find("Light theme"));
    EXPECT_EQ(find("Light theme")->selected, true);
    EXPECT_EQ(find("Dark theme")->selected, false);
    const AccessNode* dark = find("Dark theme");
    float cx = (dark->min.x + dark->max.x) / 2, cy = (dark->min.y + dark->max.y) / 2;
    // the dark card's miniature shows the dark palette while the interface is light
    SoftCanvas c = ui->render(Tokens::light().bg);
    Tokens d = Tokens::dark();
    // the miniature's right panel, below its lines: the dark bg
    EXPECT_EQ(c.at(int(dark->max.x) - 30, int(dark->min.y) + 128), (Color32{d.bg.r, d.bg.g, d.bg.b, 255}));
    ui->mouse(cx, cy, true);
    ui->frame(draw);
    ui->mouse(cx, cy, false);
    ui->frame(draw);
    EXPECT_EQ(ran, std::vector<std::string>{"view.theme.dark"});
    // right to left: the light card is the right-hand one
    ui->widgets().rtl = true;
    ui->mouse(0, 0, false);
    ui->frame(draw);
    EXPECT_GT(find("Light theme")->min.x, find("Dark theme")->min.x);
}

TEST_F(Widgets, HelpLinksReportTheirCommandAndTheMarkIsDrawn) {
    std::optional<std::string_view> chosen;
    Response mark;
    auto draw = [&] {
        ImGui::SetCursorScreenPos({10, 10});
        chosen = community_links();
        ImGui::SetCursorScreenPos({10, 200});
        mark = product_mark(24);
    };
    ui->frame(draw);
    EXPECT_FALSE(chosen);
    EXPECT_FLOAT_EQ(mark.max.x - mark.min.x, 24);
    const AccessNode* page = find("Quillery web page");
    ASSERT_TRUE(page);
    ImVec2 c{(page->min.x + page->max.x) / 2, (page->min.y + page->max.y) / 2};
    SoftCanvas canvas = ui->render(Tokens::light().bg);
    // the first pill is primary: accent fill at its left end
    const AccessNode* first = find("Visit the Quillery community");
    ASSERT_TRUE(first);
    EXPECT_EQ(canvas.at(int(first->min.x) + 4, int(c.y)), opaque(Tokens::light().accent));
    EXPECT_EQ(canvas.at(int(mark.min.x) + 12, int(mark.min.y) + 2), Color32::rgb(0x1b, 0x63, 0xe0));
    ui->mouse(c.x, c.y, true);
    ui->frame(draw);
    ui->mouse(c.x, c.y, false);
    ui->frame(draw);
    EXPECT_EQ(chosen, "help.app_page");
    ui->frame(draw);
    EXPECT_FALSE(chosen);
}

TEST_F(Widgets, ModeTabUnderlinesTheSelectedOne) {
    Response r;
    at(20, 20, [&] { r = mode_tab("Edit", true); });
    EXPECT_FLOAT_EQ(r.max.y - r.min.y, 48);
    SoftCanvas c = ui->render(Tokens::light().bg);
    EXPECT_EQ(c.at(int(r.min.x) + 12, int(r.max.y) - 1), opaque(Tokens::light().accent));
    EXPECT_EQ(find("Edit")->selected, true);
    // out-of-range icon buttons take no space and never click
    at(20, 100, [&] { r = icon_button("search", 0, false, "Search"); });
    EXPECT_FALSE(r.clicked);
    EXPECT_EQ(r.max.x, r.min.x);
}

} // namespace
} // namespace quillery::widgets
