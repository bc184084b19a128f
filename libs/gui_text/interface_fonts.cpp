#include "gui_text/interface_fonts.hpp"

#include "fonts/dorix.hpp"
#include "fonts/font_file.hpp"

namespace quillery::gui_text {
namespace {

const fonts::FontFile& jetbrains_mono() {
    static const fonts::FontFile file(
        "JetBrains Mono Regular", "JetBrainsMono-Regular.ttf",
        {"/usr/share/fonts/truetype/jetbrains-mono"}, "install the package fonts-jetbrains-mono");
    return file;
}
const fonts::FontFile& dejavu_sans() {
    static const fonts::FontFile file("DejaVu Sans", "DejaVuSans.ttf",
                                      {"/usr/share/fonts/truetype/dejavu"},
                                      "install the package fonts-dejavu-core");
    return file;
}

} // namespace

GuiTextResult<FontDefinitions> interface_font_definitions() {
    FontDefinitions defs;
    auto add = [&](const std::string& name, base::ByteSpan bytes) {
        FontData d;
        d.bytes = bytes; // built-in font bytes live until the process ends
        defs.font_data[name] = std::move(d);
    };
    auto regular = fonts::inter_regular_face().data();
    if (!regular) return std::unexpected(GuiTextError(regular.error().text()));
    add("Inter-Regular", *regular);
    std::vector<std::string> proportional{"Inter-Regular"};
    std::vector<std::string> strong;
    if (auto semibold = fonts::inter_semibold_face().data()) {
        add("Inter-SemiBold", *semibold);
        strong.push_back("Inter-SemiBold");
    } else {
        strong.push_back("Inter-Regular");
    }
    std::vector<std::string> mono;
    if (auto m = jetbrains_mono().bytes()) {
        add("JetBrainsMono-Regular", *m);
        mono.push_back("JetBrainsMono-Regular");
    }
    // Per-script fallbacks, shared by every family, in the fonts library's order.
    std::vector<std::string> fallbacks;
    auto take = [&](const fonts::FaceList& list, std::size_t at_most) {
        std::size_t n = 0;
        for (const fonts::DorixFont* f : list) {
            if (n == at_most) break;
            const std::string name = f->family + "-" + f->style;
            if (defs.font_data.contains(name)) continue;
            auto bytes = f->data();
            if (!bytes) continue;
            add(name, *bytes);
            fallbacks.push_back(name);
            ++n;
        }
    };
    take(fonts::ui_arabic_fonts(), 1);
    take(fonts::ui_hebrew_fonts(), 1);
    take(fonts::ui_thai_fonts(), 1);
    take(fonts::ui_cjk_fonts(false), 1);
    if (auto d = dejavu_sans().bytes()) {
        add("DejaVuSans", *d);
        fallbacks.push_back("DejaVuSans");
    }
    auto with_fallbacks = [&](std::vector<std::string> first) {
        first.insert(first.end(), fallbacks.begin(), fallbacks.end());
        return first;
    };
    if (mono.empty()) mono.push_back("Inter-Regular");
    defs.families[FontFamily::proportional()] = with_fallbacks(proportional);
    defs.families[FontFamily::monospace()] = with_fallbacks(mono);
    defs.families[strong_family()] = with_fallbacks(strong);
    return defs;
}

} // namespace quillery::gui_text
