// Clipped appearances: the pair of forms written, their recognition, the
// logical rectangle and scale read back, and regeneration keeping a clip.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cos/appearance_clip.hpp"
#include "cos/writer.hpp"

namespace quillery::cos {
namespace {

using appearance_clip::only_child;

std::string decoded_text(const Stream& s) {
    auto d = s.decoded_strict();
    EXPECT_TRUE(d);
    return d ? std::string(d->begin(), d->end()) : std::string();
}

Object box(double x0, double y0, double x1, double y1) {
    return Object(Array{Object(x0), Object(y0), Object(x1), Object(y1)});
}

// An unfiltered form XObject.
Stream plain_form(const ClipRect& b, std::string_view content = "0 g", Dict extra = {}) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Form"));
    d.set("BBox", box(b[0], b[1], b[2], b[3]));
    for (const auto& [k, v] : extra) d.set(k, v);
    return Stream::from_raw(std::move(d), ByteVector(content.begin(), content.end()));
}

Dict annotation(ObjRef normal, const ClipRect& rect) {
    Dict ap;
    ap.set("N", Object(normal));
    Dict a;
    a.set("Type", Object::name("Annot"));
    a.set("Rect", box(rect[0], rect[1], rect[2], rect[3]));
    a.set("AP", Object(std::move(ap)));
    return a;
}

TEST(AppearanceClip, WrapPlacementWritesTheTwoForms) {
    Document doc = Document::new_empty();
    const ObjRef inner = doc.add(Object(plain_form({0, 0, 200, 100})));
    const std::uint32_t before = doc.next_object_number();
    auto wrapper = wrap_placement(doc, inner, {10, 20, 110, 70}, {0, 0, 120, 80}, {5, 5, 60, 60});
    ASSERT_TRUE(wrapper) << wrapper.error().text();
    EXPECT_EQ(decoded_text(*wrapper), "q\n/VoCropLayout Do\nQ\n");
    EXPECT_TRUE(serialized(Object(wrapper->dict))
                    .starts_with("<</Type /XObject/Subtype /Form/BBox [5 5 60 60]/Resources "
                                 "<</XObject <</VoCropLayout "))
        << serialized(Object(wrapper->dict));
    EXPECT_EQ(wrapper->dict.name("Filter"), std::optional<std::string_view>("FlateDecode"));
    EXPECT_FALSE(wrapper->dict.contains("Matrix"));

    const auto layout = only_child(doc, wrapper->dict, "VoCropLayout");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->num, before);
    const Stream* ls = doc.get(layout->num)->as_stream();
    ASSERT_TRUE(ls);
    EXPECT_EQ(decoded_text(*ls), "q\n0.500000000000 0 0 0.500000000000 10.000000000000 "
                                 "20.000000000000 cm\n/VoCropOriginal Do\nQ\n");
    EXPECT_EQ(serialized(*ls->dict.get("BBox")), "[0 0 120 80]");
    EXPECT_EQ(only_child(doc, ls->dict, "VoCropOriginal"), inner);

    // The pair is recognised.
    const auto recognised = canonical_layout(doc, *wrapper);
    ASSERT_TRUE(recognised);
    EXPECT_EQ(recognised->layout, *layout);
    EXPECT_EQ(recognised->inner, inner);
    EXPECT_EQ(recognised->layout_bbox, (ClipRect{0, 0, 120, 80}));
}

TEST(AppearanceClip, WrapPlacementRefusesUnusableGeometryAndAddsNothing) {
    Document doc = Document::new_empty();
    const ObjRef good = doc.add(Object(plain_form({0, 0, 200, 100})));
    Dict skew;
    skew.set("Matrix", Object(Array{Object(1), Object(0), Object(0), Object(1), Object(0)}));
    const ObjRef bad_matrix = doc.add(Object(plain_form({0, 0, 10, 10}, "", skew)));
    Stream no_box = plain_form({0, 0, 1, 1});
    no_box.dict.remove("BBox");
    const ObjRef boxless = doc.add(Object(no_box));
    const ObjRef flat_box = doc.add(Object(plain_form({0, 0, 0, 10})));
    const ObjRef not_stream = doc.add(Object(Dict{}));
    struct Case {
        const char* name;
        ObjRef inner;
        ClipRect p, b, c;
    };
    const ClipRect ok{0, 0, 10, 10};
    const std::vector<Case> cases = {
        {"placement without width", good, {10, 20, 10, 70}, ok, ok},
        {"layout box upside down", good, ok, {0, 10, 10, 0}, ok},
        {"window not finite", good, ok, ok, {0, 0, std::numeric_limits<double>::infinity(), 1}},
        {"window beyond 1e12", good, ok, ok, {0, 0, 2e12, 1}},
        {"inner not a stream", not_stream, ok, ok, ok},
        {"inner without bbox", boxless, ok, ok, ok},
        {"inner matrix of five numbers", bad_matrix, ok, ok, ok},
        {"inner box without width", flat_box, ok, ok, ok},
    };
    for (const Case& c : cases) {
        const std::uint32_t before = doc.next_object_number();
        auto r = wrap_placement(doc, c.inner, c.p, c.b, c.c);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(
            r.error().text(),
            "stream data could not be decoded: annotation logical appearance geometry is invalid")
            << c.name;
        EXPECT_EQ(doc.next_object_number(), before) << c.name;
    }
}

// A wrapper and layout written by hand (unfiltered), to vary one detail.
struct HandLayout {
    std::string wrapper_content = "q\n/VoCropLayout Do\nQ\n";
    std::string layout_content = "q\n1 0 0 1 0 0 cm\n/VoCropOriginal Do\nQ\n";
    ClipRect wrapper_box{0, 0, 50, 100};
    ClipRect layout_box{0, 0, 100, 100};
    bool layout_matrix = false;
    bool wrapper_type = true;

    // Adds the inner appearance and the layout; returns the wrapper.
    Stream build(Document& doc) const {
        const ObjRef inner = doc.add(Object(plain_form({0, 0, 100, 100})));
        Dict xo;
        xo.set("VoCropOriginal", Object(inner));
        Dict res;
        res.set("XObject", Object(std::move(xo)));
        Dict extra;
        extra.set("Resources", Object(std::move(res)));
        if (layout_matrix)
            extra.set("Matrix", Object(Array{Object(1), Object(0), Object(0), Object(1), Object(0),
                                             Object(0)}));
        const ObjRef layout = doc.add(Object(plain_form(layout_box, layout_content, extra)));
        Dict wxo;
        wxo.set("VoCropLayout", Object(layout));
        Dict wres;
        wres.set("XObject", Object(std::move(wxo)));
        Dict wextra;
        wextra.set("Resources", Object(std::move(wres)));
        Stream w = plain_form(wrapper_box, wrapper_content, wextra);
        if (!wrapper_type) w.dict.remove("Type");
        return w;
    }
};

TEST(AppearanceClip, Recognition) {
    struct Case {
        const char* name;
        HandLayout layout;
        bool recognised;
    };
    const auto with = [](auto change) {
        HandLayout h;
        change(h);
        return h;
    };
    const std::vector<Case> cases = {
        {"as written", HandLayout{}, true},
        {"layout tokens separated by any white space", with([](HandLayout& h) {
             h.layout_content = "q\t1 0\r0\f1 0 0 cm /VoCropOriginal\r\nDo Q";
         }),
         true},
        {"layout numbers with signs and exponents", with([](HandLayout& h) {
             h.layout_content = "q +2.5 0 -0 1e0 -3 4.25 cm /VoCropOriginal Do Q";
         }),
         true},
        {"wrapper tokens separated by spaces",
         with([](HandLayout& h) { h.wrapper_content = "q /VoCropLayout Do Q\n"; }), false},
        {"wrapper without its type", with([](HandLayout& h) { h.wrapper_type = false; }), false},
        {"layout skewed",
         with([](HandLayout& h) { h.layout_content = "q 1 0.5 0 1 0 0 cm /VoCropOriginal Do Q"; }),
         false},
        {"layout scale zero",
         with([](HandLayout& h) { h.layout_content = "q 0 0 0 1 0 0 cm /VoCropOriginal Do Q"; }),
         false},
        {"layout scale negative",
         with([](HandLayout& h) { h.layout_content = "q 1 0 0 -1 0 0 cm /VoCropOriginal Do Q"; }),
         false},
        {"layout number not finite",
         with([](HandLayout& h) { h.layout_content = "q inf 0 0 1 0 0 cm /VoCropOriginal Do Q"; }),
         false},
        {"layout with a twelfth token",
         with([](HandLayout& h) { h.layout_content = "q 1 0 0 1 0 0 cm /VoCropOriginal Do Q Q"; }),
         false},
        {"layout carries a matrix", with([](HandLayout& h) { h.layout_matrix = true; }), false},
        {"layout content not UTF-8", with([](HandLayout& h) {
             h.layout_content = "q 1 0 0 1 0 0 cm /VoCropOriginal\xFF Do Q";
         }),
         false},
        {"layout content too long", with([](HandLayout& h) {
             h.layout_content = "q 1 0 0 1 0 0 cm /VoCropOriginal Do Q" + std::string(2048, ' ');
         }),
         false},
        {"wrapper box outside the layout box", with([](HandLayout& h) {
             h.wrapper_box = {0, 0, 101, 100};
         }),
         false},
        {"wrapper box equal to the layout box", with([](HandLayout& h) {
             h.wrapper_box = {0, 0, 100, 100};
         }),
         true},
    };
    for (const Case& c : cases) {
        Document doc = Document::new_empty();
        const Stream w = c.layout.build(doc);
        EXPECT_EQ(canonical_layout(doc, w).has_value(), c.recognised) << c.name;
    }
}

TEST(AppearanceClip, LogicalRectangle) {
    Document doc = Document::new_empty();
    const Stream w = HandLayout{}.build(doc);
    const ObjRef n = doc.add(Object(w));
    // Identity matrices: window (0 0 50 100) of a layout (0 0 100 100) on
    // /Rect (200 300 250 400).
    EXPECT_EQ(logical_rect(doc, annotation(n, {200, 300, 250, 400})),
              (ClipRect{200, 300, 300, 400}));
    // A wrapper matrix that swaps the axes still maps axes to axes.
    Stream swapped = w;
    swapped.dict.set(
        "Matrix", Object(Array{Object(0), Object(1), Object(-1), Object(0), Object(0), Object(0)}));
    const ObjRef s = doc.add(Object(swapped));
    EXPECT_TRUE(logical_rect(doc, annotation(s, {0, 0, 100, 50})));
    Stream skewed = w;
    skewed.dict.set("Matrix", Object(Array{Object(1), Object(0.5), Object(0), Object(1), Object(0),
                                           Object(0)}));
    const ObjRef k = doc.add(Object(skewed));
    EXPECT_FALSE(logical_rect(doc, annotation(k, {0, 0, 100, 50})));
    // A plain appearance has none; nor has an annotation without /Rect.
    const ObjRef plain = doc.add(Object(plain_form({0, 0, 10, 10})));
    EXPECT_FALSE(logical_rect(doc, annotation(plain, {0, 0, 10, 10})));
    Dict no_rect = annotation(n, {0, 0, 1, 1});
    no_rect.remove("Rect");
    EXPECT_FALSE(logical_rect(doc, no_rect));
}

// `levels` wrappers, each drawing the next, around a plain appearance.
ObjRef nested(Document& doc, int levels) {
    ObjRef inner = doc.add(Object(plain_form({0, 0, 100, 100})));
    for (int i = 0; i < levels; ++i) {
        auto w = wrap_placement(doc, inner, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100});
        EXPECT_TRUE(w);
        inner = doc.add(Object(*w));
    }
    return inner;
}

TEST(AppearanceClip, ChainsOfWrappers) {
    Document doc = Document::new_empty();
    EXPECT_TRUE(logical_rect(doc, annotation(nested(doc, 16), {0, 0, 100, 100})));
    EXPECT_TRUE(layout_scale(doc, annotation(nested(doc, 16), {0, 0, 100, 100})));
    EXPECT_FALSE(logical_rect(doc, annotation(nested(doc, 17), {0, 0, 100, 100})));
    EXPECT_FALSE(layout_scale(doc, annotation(nested(doc, 17), {0, 0, 100, 100})));

    // A layout that draws its own wrapper.
    const ObjRef inner = doc.add(Object(plain_form({0, 0, 100, 100})));
    auto w = wrap_placement(doc, inner, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100});
    ASSERT_TRUE(w);
    const ObjRef wrapper = doc.add(Object(*w));
    const ObjRef layout = *only_child(doc, w->dict, "VoCropLayout");
    Stream looped = *doc.get(layout.num)->as_stream();
    Dict xo;
    xo.set("VoCropOriginal", Object(wrapper));
    Dict res;
    res.set("XObject", Object(std::move(xo)));
    looped.dict.set("Resources", Object(std::move(res)));
    doc.set(layout.num, 0, Object(looped));
    EXPECT_TRUE(canonical_layout(doc, *w));
    EXPECT_FALSE(logical_rect(doc, annotation(wrapper, {0, 0, 100, 100})));
}

TEST(AppearanceClip, LayoutScale) {
    struct Case {
        const char* name;
        ClipRect placement; // of an inner appearance whose box is 0 0 100 100
        ClipRect rect;
        std::optional<double> scale;
    };
    const std::vector<Case> cases = {
        {"half size", {0, 0, 50, 50}, {0, 0, 50, 50}, 0.5},
        {"twice on the page", {0, 0, 100, 100}, {0, 0, 200, 200}, 2.0},
        {"scales differ", {0, 0, 100, 100}, {0, 0, 200, 201}, std::nullopt},
        {"scales within tolerance", {0, 0, 100, 100}, {0, 0, 100, 100.000001}, 1.0},
        {"below 1e-6", {0, 0, 100, 100}, {0, 0, 5e-5, 5e-5}, std::nullopt},
        {"above 1e6", {0, 0, 100, 100}, {0, 0, 2e8, 2e8}, std::nullopt},
    };
    for (const Case& c : cases) {
        Document doc = Document::new_empty();
        const ObjRef inner = doc.add(Object(plain_form({0, 0, 100, 100})));
        auto w = wrap_placement(doc, inner, c.placement, c.placement, c.placement);
        ASSERT_TRUE(w) << c.name;
        const ObjRef n = doc.add(Object(*w));
        const auto s = layout_scale(doc, annotation(n, c.rect));
        EXPECT_EQ(s.has_value(), c.scale.has_value()) << c.name;
        if (s && c.scale) {
            EXPECT_NEAR(*s, *c.scale, 1e-9) << c.name;
        }
    }
}

TEST(AppearanceClip, WrapRegenerated) {
    // Without a clip the new appearance comes back as it is.
    {
        Document doc = Document::new_empty();
        const ObjRef plain = doc.add(Object(plain_form({0, 0, 10, 10})));
        const std::uint32_t before = doc.next_object_number();
        Stream fresh = plain_form({0, 0, 20, 20}, "1 g");
        auto r = wrap_regenerated(doc, annotation(plain, {0, 0, 10, 10}), fresh);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, fresh);
        EXPECT_EQ(doc.next_object_number(), before);
    }
    // At scale 1 the clip is kept and the new appearance's /Matrix untouched.
    {
        Document doc = Document::new_empty();
        const ObjRef n = doc.add(Object(HandLayout{}.build(doc)));
        Dict m;
        m.set("Matrix",
              Object(Array{Object(1), Object(0), Object(0), Object(1), Object(3), Object(4)}));
        auto r = wrap_regenerated(doc, annotation(n, {200, 300, 250, 400}),
                                  plain_form({0, 0, 100, 100}, "1 g", m));
        ASSERT_TRUE(r) << r.error().text();
        const auto layout = canonical_layout(doc, *r);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->layout_bbox, (ClipRect{200, 300, 300, 400}));
        EXPECT_EQ(serialized(*r->dict.get("BBox")), "[200 300 250 400]");
        const Stream* stored = doc.get(layout->inner.num)->as_stream();
        ASSERT_TRUE(stored);
        EXPECT_EQ(serialized(*stored->dict.get("Matrix")), "[1 0 0 1 3 4]");
    }
    // At scale 2 the new appearance is rescaled to be placed like the old.
    {
        Document doc = Document::new_empty();
        const ObjRef inner = doc.add(Object(plain_form({0, 0, 100, 100})));
        auto w = wrap_placement(doc, inner, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100});
        ASSERT_TRUE(w);
        const ObjRef n = doc.add(Object(*w));
        const Dict a = annotation(n, {0, 0, 200, 200});
        ASSERT_EQ(layout_scale(doc, a), 2.0);
        auto r = wrap_regenerated(doc, a, plain_form({0, 0, 100, 100}));
        ASSERT_TRUE(r) << r.error().text();
        const auto layout = canonical_layout(doc, *r);
        ASSERT_TRUE(layout);
        const Stream* stored = doc.get(layout->inner.num)->as_stream();
        ASSERT_TRUE(stored && stored->dict.get("Matrix"));
        EXPECT_EQ(serialized(*stored->dict.get("Matrix")), "[1 0 0 1 0 0]");
        EXPECT_EQ(layout_scale(doc, annotation(doc.add(Object(*r)), {0, 0, 200, 200})), 2.0);
    }
}

TEST(AppearanceClip, WrapRegeneratedRefusals) {
    struct Case {
        const char* name;
        Stream fresh;
        const char* text;
    };
    Dict five;
    five.set("Matrix", Object(Array{Object(1), Object(0), Object(0), Object(1), Object(0)}));
    Dict huge;
    huge.set("Matrix", Object(Array{Object(1e308), Object(0), Object(0), Object(1e308), Object(0),
                                    Object(0)}));
    Stream boxless = plain_form({0, 0, 1, 1});
    boxless.dict.remove("BBox");
    const std::vector<Case> cases = {
        {"matrix of five numbers", plain_form({0, 0, 10, 10}, "", five),
         "stream data could not be decoded: regenerated appearance matrix is invalid"},
        {"no bbox", boxless,
         "stream data could not be decoded: regenerated appearance bounds are invalid"},
        {"flat bbox", plain_form({0, 0, 0, 10}),
         "stream data could not be decoded: regenerated appearance bounds are invalid"},
        {"scale overflows", plain_form({0, 0, 1e-310, 1e-310}, "", huge),
         "stream data could not be decoded: regenerated appearance scale exceeds numeric limits"},
    };
    for (const Case& c : cases) {
        Document doc = Document::new_empty();
        const ObjRef inner = doc.add(Object(plain_form({0, 0, 100, 100})));
        auto w = wrap_placement(doc, inner, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100});
        ASSERT_TRUE(w);
        const ObjRef n = doc.add(Object(*w));
        const std::uint32_t before = doc.next_object_number();
        auto r = wrap_regenerated(doc, annotation(n, {0, 0, 200, 200}), c.fresh);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text(), c.text) << c.name;
        EXPECT_EQ(doc.next_object_number(), before) << c.name;
    }
}

} // namespace
} // namespace quillery::cos
