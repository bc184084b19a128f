#include "graphics/gstate.hpp"

#include <gtest/gtest.h>

#include "graphics/budgets.hpp"
#include "graphics/ext_gstate.hpp"

namespace quillery::graphics {
namespace {

TEST(Path, RectangleTest) {
    struct Case {
        const char* name;
        std::vector<PathElement> els;
        bool rect;
    };
    using V = PathVerb;
    auto el = [](V v, double x = 0, double y = 0) { return PathElement{v, {{x, y}, {}, {}}}; };
    const std::vector<Case> cases = {
        {"closed",
         {el(V::Move, 0, 0), el(V::Line, 10, 0), el(V::Line, 10, 5), el(V::Line, 0, 5),
          el(V::Close)},
         true},
        {"vertical first",
         {el(V::Move, 0, 0), el(V::Line, 0, 5), el(V::Line, 10, 5), el(V::Line, 10, 0),
          el(V::Close)},
         true},
        {"line back",
         {el(V::Move, 0, 0), el(V::Line, 10, 0), el(V::Line, 10, 5), el(V::Line, 0, 5),
          el(V::Line, 0, 0)},
         true},
        {"line first",
         {el(V::Line, 0, 0), el(V::Line, 10, 0), el(V::Line, 10, 5), el(V::Line, 0, 5),
          el(V::Close)},
         true},
        {"line not back",
         {el(V::Move, 0, 0), el(V::Line, 10, 0), el(V::Line, 10, 5), el(V::Line, 0, 5),
          el(V::Line, 0, 1)},
         false},
        {"diamond",
         {el(V::Move, 5, 0), el(V::Line, 10, 5), el(V::Line, 5, 10), el(V::Line, 0, 5),
          el(V::Close)},
         false},
        {"flat (a zero-height rectangle; fills treat it as a hairline)",
         {el(V::Move, 0, 0), el(V::Line, 10, 0), el(V::Line, 10, 0), el(V::Line, 0, 0),
          el(V::Close)},
         true},
        {"four elements",
         {el(V::Move, 0, 0), el(V::Line, 10, 0), el(V::Line, 10, 5), el(V::Close)},
         false},
        {"zigzag",
         {el(V::Move, 0, 0), el(V::Line, 10, 0), el(V::Line, 0, 0), el(V::Line, 0, 5),
          el(V::Close)},
         false},
    };
    for (const auto& c : cases) {
        Path p;
        for (const auto& e : c.els) {
            if (e.verb == V::Move) p.move_to(e.p[0]);
            if (e.verb == V::Line) p.line_to(e.p[0]);
            if (e.verb == V::Close) p.close();
        }
        EXPECT_EQ(p.as_rect().has_value(), c.rect) << c.name;
    }
}

TEST(GraphicsContext, ClipShortcutAllowsOneStepOf256) {
    const auto doc = cos::Document::new_empty();
    const double t = 1.0 / 256;
    struct Case {
        Rect clip;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {{0, 0, 100, 100}, false},    {{t, t, 100 - t, 100 - t}, false},
        {{2 * t, 0, 100, 100}, true}, {{0, 0, 100, 100 - 2 * t}, true},
        {{-5, -5, 50, 200}, true},
    };
    for (const auto& c : cases) {
        GraphicsContext context(doc, Matrix{}, Rect{0, 0, 100, 100}, {}, nullptr);
        EXPECT_EQ(context.push_clip(Path::rectangle(c.clip)), c.reaches)
            << c.clip.x0 << " " << c.clip.y1;
        EXPECT_EQ(context.clip_box_count(), c.reaches ? 2u : 1u);
    }
}

TEST(GraphicsContext, RestoreDropsTheClipsOfTheState) {
    const auto doc = cos::Document::new_empty();
    GraphicsContext context(doc, Matrix{}, Rect{0, 0, 100, 100}, {}, nullptr);
    context.save();
    EXPECT_TRUE(context.push_clip(Path::rectangle({10, 10, 20, 20})));
    EXPECT_FALSE(context.push_clip(Path::rectangle({0, 0, 50, 50})));
    EXPECT_EQ(context.clip_box().x1, 20);
    const auto restored = context.restore();
    EXPECT_EQ(restored.device_clips, 1u);
    EXPECT_TRUE(restored.discarded);
    EXPECT_EQ(context.clip_box().x1, 100);
    EXPECT_EQ(context.restore().discarded, false); // the first state stays
}

TEST(ExtGState, ParametersApplied) {
    const auto doc = cos::Document::new_empty();
    cos::Dict d;
    d.set("LW", 3);
    d.set("LC", 1);
    d.set("LJ", 9);
    d.set("ML", 4.5);
    d.set("D", cos::Array{cos::Array{0, 2}, 1});
    d.set("CA", 0.25);
    d.set("ca", 0.5);
    d.set("BM", cos::Array{cos::Object::name("Bogus"), cos::Object::name("Screen")});
    d.set("SMask", cos::Object::name("None"));
    d.set("TR", cos::Object::name("Identity"));
    const ExtGState params = parse_ext_gstate(doc, d);
    GraphicsState s;
    s.transfer = std::make_shared<Transfer>();
    apply_ext_gstate(doc, params, s, nullptr);
    EXPECT_EQ(s.line_width, 3);
    EXPECT_EQ(s.line_cap, LineCap::Round);
    EXPECT_EQ(s.line_join, LineJoin::Miter);
    EXPECT_EQ(s.miter_limit, 4.5f);
    EXPECT_EQ(s.dash, (std::vector<float>{0.01f, 2}));
    EXPECT_EQ(s.dash_phase, 1);
    EXPECT_EQ(s.stroke_alpha, 0.25f);
    EXPECT_EQ(s.fill_alpha, 0.5f);
    EXPECT_EQ(s.blend_mode, BlendMode::Screen);
    EXPECT_EQ(s.soft_mask, nullptr);
    EXPECT_EQ(s.transfer, nullptr);
}

TEST(SoftMask, IdentityFollowsTheMaskAndTheMatrix) {
    const auto doc = cos::Document::new_empty();
    cos::Dict group;
    group.set("Subtype", cos::Object::name("Form"));
    cos::Dict mask;
    mask.set("S", cos::Object::name("Alpha"));
    mask.set("G", cos::Stream::from_raw(group, {}));
    const cos::Object raw(mask);
    const auto a = parse_soft_mask(doc, raw, Matrix{}, nullptr);
    const auto b = parse_soft_mask(doc, raw, Matrix{}, nullptr);
    const auto c = parse_soft_mask(doc, raw, Matrix{2, 0, 0, 2, 0, 0}, nullptr);
    ASSERT_TRUE(a && b && c && *a && *b && *c);
    EXPECT_EQ((*a)->identity, (*b)->identity);
    EXPECT_NE((*a)->identity, (*c)->identity);
    EXPECT_EQ((*a)->kind, SoftMaskKind::Alpha);
    EXPECT_EQ((*a)->backdrop, std::vector<float>{0});
    mask.set("S", cos::Object::name("Other"));
    EXPECT_FALSE(parse_soft_mask(doc, cos::Object(mask), Matrix{}, nullptr));
}

TEST(ObjectCache, CachesFailuresByIdentity) {
    ObjectCache cache;
    const auto doc = cos::Document::new_empty();
    const ObjectId id = object_id(doc, cos::ObjRef{5, 0});
    int builds = 0;
    for (int k = 0; k < 3; ++k) {
        const auto v = cache.get_or_build<ColorSpace>(id, [&] {
            ++builds;
            return SharedColorSpace{};
        });
        EXPECT_EQ(v, nullptr);
    }
    EXPECT_EQ(builds, 1);
    EXPECT_NE(object_id(doc, cos::ObjRef{5, 0}), object_id(doc, cos::ObjRef{5, 1}));
    EXPECT_EQ(object_id(doc, cos::Object::name("DeviceRGB")),
              object_id(doc, cos::Object::name("DeviceRGB")));
}

TEST(Budgets, RefundsAreCappedAndChargesSaturate) {
    reset_thread_budgets();
    charge_content(content_budget + 5);
    EXPECT_EQ(thread_budgets().content_left, 0u);
    refund_content(~std::uint64_t{0});
    EXPECT_EQ(thread_budgets().content_left, content_budget);
}

} // namespace
} // namespace quillery::graphics
