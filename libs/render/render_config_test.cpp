#include "render/render_config.hpp"

#include <gtest/gtest.h>

namespace quillery::render {
namespace {

graphics::FontQuery japanese(std::string name, bool serif = false, double weight = 400,
                             bool bold = false) {
    graphics::FontQuery q;
    q.kind = graphics::FontQuery::Kind::Fallback;
    q.name = std::move(name);
    q.serif = serif;
    q.weight = weight;
    q.bold = bold;
    q.collection = graphics::CidCollection{"Adobe", "Japan1"};
    return q;
}

TEST(JapaneseStyle, ByNameAndFlags) {
    struct Case {
        graphics::FontQuery query;
        std::optional<JapaneseStyle> style;
    };
    const JapaneseStyle mincho{true, false};
    const JapaneseStyle gothic{false, false};
    const JapaneseStyle gothic_bold{false, true};
    graphics::FontQuery gb1 = japanese("MS-Mincho");
    gb1.collection = graphics::CidCollection{"Adobe", "GB1"};
    graphics::FontQuery no_collection = japanese("MS-Mincho");
    no_collection.collection.reset();
    const Case cases[] = {
        {japanese("MS-MINCHO-GOTHIC"), mincho}, // "min" wins in any case
        {japanese("HeiseiKakuGo-W5"), gothic},
        {japanese("KozGoPr6N", true), gothic},
        {japanese("MS-Gothic", false, 600), gothic_bold},
        {japanese("MS-Gothic", false, 400, true), gothic_bold},
        {japanese("MS-Gothic", false, 599), gothic},
        {japanese("Jun-Maru", true), gothic}, // maru beats the serif flag
        {japanese("Plain", true), mincho},
        {japanese("Plain", false), gothic},
        {japanese("", true, 700), mincho},
        {gb1, std::nullopt},
        {no_collection, std::nullopt},
        {graphics::FontQuery::standard_font(fonts::Std14::TimesRoman), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(japanese_style(c.query), c.style) << c.query.name;
}

struct Faces {
    std::vector<fonts::DorixFont> built_in;
    std::vector<fonts::DorixFont> installed;

    static std::shared_ptr<const fonts::FontFile> file(std::string label) {
        return std::make_shared<const fonts::FontFile>(
            label, base::share(base::ByteVector(label.begin(), label.end())));
    }
    void add(std::vector<fonts::DorixFont>& to, std::string family, std::string style) {
        to.push_back({family, style, {"Jpan"}, file(family + " " + style)});
    }
};

std::string answer(const graphics::SharedFontResolver& resolver, const graphics::FontQuery& q) {
    const auto program = (*resolver)(q);
    if (!program) return "none";
    return std::string(reinterpret_cast<const char*>(program->bytes.data()), program->bytes.size());
}

TEST(JapaneseResolver, PicksCatalogueFacesAndFallsBack) {
    Faces faces;
    faces.add(faces.built_in, "BIZ UDMincho", "Regular");
    faces.add(faces.built_in, "BIZ UDPGothic", "Regular");
    faces.add(faces.built_in, "BIZ UDPGothic", "Bold");
    int fallback_calls = 0;
    const auto fallback = std::make_shared<const graphics::FontResolver>(
        [&](const graphics::FontQuery&) -> std::optional<graphics::FontProgramData> {
            ++fallback_calls;
            return graphics::FontProgramData::permanent(
                base::ByteSpan(reinterpret_cast<const std::uint8_t*>("default"), 7));
        });
    const auto resolver = japanese_font_resolver(fallback, [&] {
        return fonts::FaceSources{faces.built_in, {}};
    });
    EXPECT_EQ(answer(resolver, japanese("Ryumin-Light")), "BIZ UDMincho Regular");
    EXPECT_EQ(answer(resolver, japanese("GothicBBB", false, 700)), "BIZ UDPGothic Bold");
    EXPECT_EQ(answer(resolver, japanese("GothicBBB")), "BIZ UDPGothic Regular");
    EXPECT_EQ(fallback_calls, 0);
    graphics::FontQuery gb1 = japanese("STSong");
    gb1.collection->ordering = "GB1";
    EXPECT_EQ(answer(resolver, gb1), "default");
    EXPECT_EQ(fallback_calls, 1);
}

TEST(JapaneseResolver, WithoutTheNamedFaces) {
    // No BIZ faces: Mincho takes the document face, Gothic the first
    // Japanese face (a built-in face without Japanese is never chosen).
    Faces faces;
    faces.built_in.push_back({"Latin", "Regular", {"Latn"}, Faces::file("Latin Regular")});
    faces.add(faces.installed, "Pack Gothic", "Regular");
    faces.add(faces.installed, "Pack Mincho", "Regular");
    const auto resolver = japanese_font_resolver(nullptr, [&] {
        return fonts::FaceSources{faces.built_in, faces.installed};
    });
    EXPECT_EQ(answer(resolver, japanese("Ryumin")), "Pack Gothic Regular");
    EXPECT_EQ(answer(resolver, japanese("Gothic", false, 700)), "Pack Gothic Regular");

    // Nothing Japanese at all: Mincho asks the default resolver (here none).
    Faces bare;
    bare.built_in.push_back({"Latin", "Regular", {"Latn"}, Faces::file("Latin Regular")});
    const auto empty = japanese_font_resolver(nullptr, [&] {
        return fonts::FaceSources{bare.built_in, {}};
    });
    EXPECT_EQ(answer(empty, japanese("Ryumin")), "none");
}

TEST(RenderConfig, SettingsShareLayersAndCopyHiddenComments) {
    RenderConfig config;
    config.layers = std::make_shared<const std::vector<graphics::LayerState>>(
        std::vector<graphics::LayerState>{{5, 0, false}});
    config.hide_comments = true;
    const RenderConfig copy = config;
    EXPECT_EQ(copy.layers.get(), config.layers.get());
    const interpreter::InterpreterSettings s = copy.settings();
    EXPECT_EQ(s.layer_states.get(), config.layers.get());
    EXPECT_TRUE(s.hide_comments);
    EXPECT_TRUE(s.render_annotations);
    EXPECT_FALSE(s.small_image_flag);
    EXPECT_EQ(s.view_zoom, 1.0);
    EXPECT_FALSE(s.cancel_flag);
}

} // namespace
} // namespace quillery::render
