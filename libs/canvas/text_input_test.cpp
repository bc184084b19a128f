#include "canvas/text_input.hpp"

#include <gtest/gtest.h>

#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

// A page shown at zoom 1 without rotation from the screen's origin: screen
// points equal page points, so glyph boxes are where the pointer goes.
struct Page {
    DocView view = view_of(2);
    SharedPageText text = text_of_lines({"alpha beta gamma", "delta epsilon"});
    PageXform xform = PageXform::make(Rect{{0, 0}, {612, 792}}, 612, 792, 0);
    double time = 10;

    // The centre of glyph i on screen.
    Point at(std::size_t i) const { return text->glyph_box(i).center(); }

    void press(Point p, bool shift = false, bool alt = false) {
        TextPointer in;
        in.hover = p;
        in.press_origin = p;
        in.pressed = true;
        in.shift = shift;
        in.alt = alt;
        in.time = time;
        page_text_input(view, 0, *text, xform, in);
    }
    void drag(Point from, Point to, bool start, bool alt = false) {
        TextPointer in;
        in.hover = to;
        in.press_origin = from;
        in.drag_started = start;
        in.dragged = true;
        in.alt = alt;
        in.time = time;
        page_text_input(view, 0, *text, xform, in);
    }
    void click(Point p, bool shift = false, int clicks = 1) {
        TextPointer in;
        in.hover = p;
        in.clicked = true;
        in.shift = shift;
        in.double_clicked = clicks == 2;
        in.triple_clicked = clicks == 3;
        in.time = time;
        page_text_input(view, 0, *text, xform, in);
    }
    std::string selected() const { return view.selected_text().value_or("<none>"); }
};

TEST(TextInput, DragSelectsGlyphsAndAClickClears) {
    Page pg;
    pg.view.texts[0] = pg.text;
    pg.press(pg.at(1));
    pg.drag(pg.at(1), pg.at(8), true);
    EXPECT_TRUE(pg.view.selection_dragging);
    EXPECT_EQ(pg.selected(), "lpha beta");
    pg.drag(pg.at(1), pg.at(16), false); // on to the next line
    EXPECT_EQ(pg.selected(), "lpha beta gamma\ndel");
    // Shift-click moves the head, keeping the anchor.
    pg.time += 1;
    pg.click(pg.at(3), true);
    EXPECT_EQ(pg.selected(), "lph");
    // A click on empty paper clears.
    pg.click({500, 700});
    EXPECT_EQ(pg.selected(), "<none>");
}

TEST(TextInput, DoublePressSelectsAWordAndDragsByWords) {
    Page pg;
    pg.view.texts[0] = pg.text;
    pg.press(pg.at(6));
    pg.time += 0.1;
    pg.press(pg.at(6)); // second press, same place: the word at once
    EXPECT_EQ(pg.view.click_count, 2u);
    EXPECT_EQ(pg.selected(), "beta");
    pg.drag(pg.at(6), pg.at(12), true);
    EXPECT_EQ(pg.selected(), "beta gamma");
    pg.drag(pg.at(6), pg.at(1), false); // backwards: keeps "beta"
    EXPECT_EQ(pg.selected(), "alpha beta");
}

TEST(TextInput, TriplePressSelectsTheLineAndFarPressesAreSingle) {
    Page pg;
    pg.view.texts[0] = pg.text;
    for (int i = 0; i < 3; ++i) {
        pg.press(pg.at(16));
        pg.time += 0.1;
    }
    EXPECT_EQ(pg.selected(), "delta epsilon");
    // Two quick presses 5 points apart count as two single presses.
    Page far;
    far.press({far.at(6).x, far.at(6).y});
    far.time += 0.1;
    far.press({far.at(6).x + 5, far.at(6).y});
    EXPECT_EQ(far.view.click_count, 1u);
}

TEST(TextInput, AltDragSelectsAColumnAndEmptyColumnsGo) {
    Page pg;
    pg.view.texts[0] = pg.text;
    pg.press({5, 95}, false, true);
    pg.drag({5, 95}, {42, 140}, true, true);
    EXPECT_EQ(pg.selected(), "alp\ndel");
    const auto h = page_highlights(pg.view, 0, *pg.text, pg.xform, true);
    EXPECT_TRUE(std::any_of(h.begin(), h.end(), [](const Highlight& x) { return x.outline; }));
    Page empty;
    empty.view.texts[0] = empty.text;
    empty.press({300, 500}, false, true);
    empty.drag({300, 500}, {400, 600}, true, true);
    TextPointer stop;
    stop.hover = Point{400, 600};
    stop.drag_stopped = true;
    page_text_input(empty.view, 0, *empty.text, empty.xform, stop);
    EXPECT_FALSE(empty.view.selection);
}

TEST(TextInput, HighlightsOfFindMatches) {
    Page pg;
    pg.view.find = searching("beta", "beta");
    pg.view.find->matches = {{0, {5, 9}}, {0, {0, 1}}};
    pg.view.find->current = 0;
    const auto h = page_highlights(pg.view, 0, *pg.text, pg.xform, false);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].fill, FIND_CURRENT_FILL);
    EXPECT_EQ(h[1].fill, FIND_FILL);
    EXPECT_NEAR(h[0].rect.min.x, pg.text->glyph_box(5).min.x - 1, 1e-4);
}

} // namespace
} // namespace quillery::canvas
