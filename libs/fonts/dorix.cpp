#include "fonts/dorix.hpp"

#include <algorithm>
#include <filesystem>

#include "fonts/installed.hpp"

#ifndef QUILLERY_BUILD_FONT_DIR
#define QUILLERY_BUILD_FONT_DIR ""
#endif

namespace quillery::fonts {
namespace {

const std::string GOTHIC = "BIZ UDPGothic";

// A built-in file from a Debian font package, or one that the build makes
// (`debian_folder` empty).
std::shared_ptr<const FontFile> built_in_file(std::string label, std::string file_name,
                                              std::string_view debian_folder,
                                              std::string_view package) {
    std::vector<std::filesystem::path> folders;
    if (auto beside = program_font_folder()) folders.push_back(std::move(*beside));
    std::string remedy;
    if (debian_folder.empty()) {
        if (!std::string_view(QUILLERY_BUILD_FONT_DIR).empty())
            folders.emplace_back(QUILLERY_BUILD_FONT_DIR);
        remedy = "the build makes it from the package " + std::string(package) +
                 " with python3-fonttools; install both and build again";
    } else {
        folders.emplace_back(debian_folder);
        remedy = "install the package " + std::string(package);
    }
    return std::make_shared<const FontFile>(std::move(label), std::move(file_name),
                                            std::move(folders), std::move(remedy));
}

struct BuiltIns {
    std::vector<DorixFont> table;
    DorixFont inter_regular;
    DorixFont inter_semibold;
    DorixFont latin_shaping;
    std::shared_ptr<const FontFile> dancing_script;
};

const BuiltIns& built_ins() {
    // Built once and never freed: records are handed out for the life of the process.
    static const BuiltIns* const faces = [] {
        constexpr std::string_view GOTHIC_DIR = "/usr/share/fonts/truetype/bizud-gothic";
        constexpr std::string_view MINCHO_DIR = "/usr/share/fonts/truetype/bizud-mincho";
        constexpr std::string_view NOTO_DIR = "/usr/share/fonts/truetype/noto";
        const auto inter_regular =
            built_in_file("Inter Regular", "Inter-Regular.ttf", {}, "fonts-inter-variable");
        const auto inter_semibold =
            built_in_file("Inter SemiBold", "Inter-SemiBold.ttf", {}, "fonts-inter-variable");
        auto* b = new BuiltIns{
            .table =
                {
                    {"BIZ UDMincho",
                     "Regular",
                     {"Jpan", "Latn"},
                     built_in_file("BIZ UDMincho Regular", "BIZUDMincho-Regular.ttf", MINCHO_DIR,
                                   "fonts-morisawa-bizud-mincho")},
                    {GOTHIC,
                     "Regular",
                     {"Jpan", "Latn"},
                     built_in_file("BIZ UDPGothic Regular", "BIZUDPGothic-Regular.ttf", GOTHIC_DIR,
                                   "fonts-morisawa-bizud-gothic")},
                    {GOTHIC,
                     "Bold",
                     {"Jpan", "Latn"},
                     built_in_file("BIZ UDPGothic Bold", "BIZUDPGothic-Bold.ttf", GOTHIC_DIR,
                                   "fonts-morisawa-bizud-gothic")},
                    {"Noto Sans Arabic",
                     "Regular",
                     {"Arab"},
                     built_in_file("Noto Sans Arabic Regular", "NotoSansArabic-Regular.ttf",
                                   NOTO_DIR, "fonts-noto-core")},
                    {"Noto Sans Thai",
                     "Regular",
                     {"Thai"},
                     built_in_file("Noto Sans Thai Regular", "NotoSansThai-Regular.ttf", NOTO_DIR,
                                   "fonts-noto-core")},
                },
            .inter_regular = {"Inter", "Regular", {"Latn", "Cyrl", "Grek"}, inter_regular},
            .inter_semibold = {"Inter", "SemiBold", {"Latn", "Cyrl", "Grek"}, inter_semibold},
            .latin_shaping = {"Inter", "Regular", {"Latn"}, inter_regular},
            .dancing_script =
                built_in_file("Dancing Script Regular", "DancingScript-Regular.otf",
                              "/usr/share/fonts/opentype/dancingscript", "fonts-dancingscript"),
        };
        return b;
    }();
    return *faces;
}

FaceList with_script(std::span<const DorixFont> faces, std::string_view tag) {
    FaceList out;
    for (const DorixFont& f : faces)
        if (f.has_script(tag)) out.push_back(&f);
    return out;
}

FaceList both_with_script(const FaceSources& s, std::string_view tag) {
    FaceList out = with_script(s.built_in, tag);
    const FaceList more = with_script(s.installed, tag);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

const DorixFont* first(const FaceList& list) {
    return list.empty() ? nullptr : list.front();
}

// A stable sort by key; face lists are short, and std::stable_sort's buffer
// helper is deprecated under some standard libraries.
template <class Key>
void sort_stably(FaceList& list, Key key) {
    for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = i; j > 0 && key(list[j]) < key(list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);
}

} // namespace

bool DorixFont::has_script(std::string_view tag) const {
    return std::find(scripts.begin(), scripts.end(), tag) != scripts.end();
}

FontResult<base::ByteSpan> DorixFont::data() const {
    if (!file)
        return std::unexpected(FontError("the font " + family + " " + style + " has no font file"));
    return file->bytes();
}

std::span<const DorixFont> built_in_faces() {
    return built_ins().table;
}
const DorixFont& inter_regular_face() {
    return built_ins().inter_regular;
}
const DorixFont& inter_semibold_face() {
    return built_ins().inter_semibold;
}
const DorixFont& latin_shaping_face() {
    return built_ins().latin_shaping;
}
const FontFile& dancing_script_file() {
    return *built_ins().dancing_script;
}

FaceSources FaceSources::process() {
    return {built_in_faces(), installed_faces()};
}

FaceList refs(std::span<const DorixFont> faces) {
    FaceList out;
    out.reserve(faces.size());
    for (const DorixFont& f : faces) out.push_back(&f);
    return out;
}

FaceList ui_arabic_fonts(const FaceSources& s) {
    return both_with_script(s, "Arab");
}
FaceList ui_thai_fonts(const FaceSources& s) {
    return both_with_script(s, "Thai");
}
FaceList ui_hebrew_fonts(const FaceSources& s) {
    return with_script(s.installed, "Hebr");
}
FaceList ui_telugu_fonts(const FaceSources& s) {
    return with_script(s.installed, "Telu");
}
FaceList ui_chinese_fonts(const FaceSources& s) {
    return with_script(s.installed, "Hans");
}

FaceList ui_japanese_fonts(const FaceSources& s) {
    FaceList out = with_script(s.built_in, "Jpan");
    sort_stably(out, [](const DorixFont* f) { return f->family != GOTHIC; });
    const FaceList more = with_script(s.installed, "Jpan");
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

FaceList order_cjk(std::span<const DorixFont* const> faces, std::string_view preferred_tag) {
    FaceList out;
    for (const DorixFont* f : faces)
        if (f->has_script("Hans") || f->has_script("Jpan")) out.push_back(f);
    const auto key = [&](const DorixFont* f) {
        return std::pair{!f->has_script(preferred_tag), f->family != GOTHIC};
    };
    sort_stably(out, key);
    return out;
}

FaceList ui_cjk_fonts(const FaceSources& s, bool prefer_chinese) {
    const std::string_view tag = prefer_chinese ? "Hans" : "Jpan";
    FaceList out = order_cjk(refs(s.built_in), tag);
    const FaceList more = order_cjk(refs(s.installed), tag);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

const DorixFont* hebrew_face(std::span<const DorixFont* const> faces, bool bold) {
    const auto find = [&](auto&& pred) -> const DorixFont* {
        for (const DorixFont* f : faces)
            if (f->has_script("Hebr") && pred(*f)) return f;
        return nullptr;
    };
    if (const DorixFont* f =
            find([&](const DorixFont& f) { return f.style == (bold ? "Bold" : "Regular"); }))
        return f;
    if (const DorixFont* f = find([](const DorixFont& f) { return f.style == "Regular"; }))
        return f;
    return find([](const DorixFont&) { return true; });
}

FaceList document_faces(std::span<const DorixFont* const> faces, bool mincho, bool bold) {
    FaceList out;
    const auto add = [&](const DorixFont* f) {
        if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    const auto first_match = [&](std::string_view family,
                                 std::string_view style) -> const DorixFont* {
        for (const DorixFont* f : faces)
            if (f->has_script("Jpan") && f->family == family && f->style == style) return f;
        return nullptr;
    };
    if (!mincho) {
        add(first_match(GOTHIC, bold ? "Bold" : "Regular"));
        add(first_match(GOTHIC, "Regular"));
    }
    add(first_match("Shippori Mincho", "Regular"));
    add(first_match("BIZ UDMincho", "Regular"));
    for (const DorixFont* f : faces)
        if (f->has_script("Jpan") && f->style == "Regular") add(f);
    for (const DorixFont* f : faces)
        if (f->has_script("Jpan")) add(f);
    return out;
}

const DorixFont* document_arabic_font(const FaceSources& s) {
    return first(ui_arabic_fonts(s));
}
const DorixFont* document_thai_font(const FaceSources& s) {
    return first(ui_thai_fonts(s));
}

const DorixFont* document_japanese_font(const FaceSources& s) {
    if (const DorixFont* f = first(document_faces(refs(s.built_in), true, false))) return f;
    return first(document_faces(refs(s.installed), true, false));
}

FaceList document_japanese_fonts_for_style(const FaceSources& s, bool mincho, bool bold) {
    FaceList out = document_faces(refs(s.built_in), mincho, bold);
    const FaceList more = document_faces(refs(s.installed), mincho, bold);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

FaceList ui_arabic_fonts() {
    return ui_arabic_fonts(FaceSources::process());
}
FaceList ui_thai_fonts() {
    return ui_thai_fonts(FaceSources::process());
}
FaceList ui_hebrew_fonts() {
    return ui_hebrew_fonts(FaceSources::process());
}
FaceList ui_telugu_fonts() {
    return ui_telugu_fonts(FaceSources::process());
}
FaceList ui_chinese_fonts() {
    return ui_chinese_fonts(FaceSources::process());
}
FaceList ui_japanese_fonts() {
    return ui_japanese_fonts(FaceSources::process());
}
FaceList ui_cjk_fonts(bool prefer_chinese) {
    return ui_cjk_fonts(FaceSources::process(), prefer_chinese);
}
const DorixFont* document_arabic_font() {
    return document_arabic_font(FaceSources::process());
}
const DorixFont* document_thai_font() {
    return document_thai_font(FaceSources::process());
}
const DorixFont* document_japanese_font() {
    return document_japanese_font(FaceSources::process());
}
FaceList document_japanese_fonts_for_style(bool mincho, bool bold) {
    return document_japanese_fonts_for_style(FaceSources::process(), mincho, bold);
}

} // namespace quillery::fonts
