#include "fonts/face_selection.hpp"

#include <array>

#include "fonts/dorix.hpp"
#include "fonts/installed.hpp"
#include "fonts/std14.hpp"
#include "fonts/subset.hpp"
#include "fonts/utf.hpp"
#include "fonts/validate.hpp"

namespace quillery::fonts::script_text {
namespace {

// Families whose faces are never drawn with: CJK superfamilies too large and
// too broad to subset per row.
constexpr std::array<std::string_view, 5> BARRED = {"sourcehan", "sourcesans", "sourceserif",
                                                    "notosanscjk", "notoserifcjk"};

bool sfnt_program(base::ByteSpan data) {
    if (data.size() < 12) return false;
    const std::uint32_t v = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                            (std::uint32_t{data[2]} << 8) | data[3];
    return v == 0x00010000 || v == 0x4F54544F || v == 0x74727565;
}

std::shared_ptr<hb_font_t> make_shaper(base::ByteSpan data) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                     static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    hb_font_make_immutable(font);
    return std::shared_ptr<hb_font_t>(font, hb_font_destroy);
}

bool same_program(base::ByteSpan a, base::ByteSpan b) {
    return !b.empty() && a.data() == b.data() && a.size() == b.size();
}

std::vector<Candidate> process_candidates() {
    std::vector<Candidate> out;
    const auto add = [&](const DorixFont& f) {
        if (auto data = f.data()) out.push_back(Candidate{f.family, f.style, f.scripts, *data});
    };
    for (const DorixFont& f : built_in_faces()) add(f);
    for (const DorixFont& f : installed_faces()) add(f);
    if (auto data = inter_regular_face().data())
        out.push_back(Candidate{"Inter", "Regular", {"Latn"}, *data});
    if (auto data = dancing_script_file().bytes())
        out.push_back(Candidate{"Dancing Script", "Regular", {"Latn"}, *data});
    return out;
}

base::ByteSpan program_of(const DorixFont* f) {
    if (!f) return {};
    auto data = f->data();
    return data ? *data : base::ByteSpan{};
}

Preferred process_preferred() {
    Preferred p;
    const FaceList arabic = ui_arabic_fonts();
    if (!arabic.empty()) p.arabic = program_of(arabic.front());
    const DorixFont* hebrew = hebrew_face(refs(built_in_faces()), false);
    if (!hebrew) hebrew = hebrew_face(refs(installed_faces()), false);
    p.hebrew = program_of(hebrew);
    const FaceList thai = ui_thai_fonts();
    if (!thai.empty()) p.thai = program_of(thai.front());
    p.japanese = program_of(document_japanese_font());
    return p;
}

} // namespace

bool Face::lists(std::string_view t) const {
    for (const std::string& s : scripts)
        if (s == t) return true;
    return false;
}

FaceSet FaceSet::build(std::span<const Candidate> candidates, Preferred preferred,
                       const document_fonts::Catalog* catalogue) {
    FaceSet out;
    out.preferred = preferred;
    out.catalogue = catalogue;
    for (const Candidate& c : candidates) {
        const std::string key = face_key(c.family);
        bool barred = false;
        for (const std::string_view prefix : BARRED) barred = barred || key.starts_with(prefix);
        if (barred || !validate(c.data) || !glyph_count(c.data) || !sfnt_program(c.data)) continue;
        auto font = OpenTypeFace::open_single(c.data);
        if (!font) continue;
        out.faces.push_back(
            Face{c.data, c.family, c.style, c.scripts, std::move(*font), make_shaper(c.data)});
    }
    return out;
}

const FaceSet& faces() {
    static const FaceSet* const built = [] {
        const auto candidates = process_candidates();
        return new FaceSet(
            FaceSet::build(candidates, process_preferred(), &document_fonts::catalog()));
    }();
    return *built;
}

bool covers(const Face& face, char32_t c) {
    if (c == 0x200C || c == 0x200D) return true;
    const auto cmap = face.font.table("cmap");
    if (!cmap || cmap->size() < 4) return false;
    return face.font.glyph_index(c).has_value();
}

std::string tag(char32_t c) {
    hb_buffer_t* buffer = hb_buffer_create();
    const std::uint32_t cp = c;
    hb_buffer_add_utf32(buffer, &cp, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    const hb_script_t script = hb_buffer_get_script(buffer);
    hb_buffer_destroy(buffer);
    if (script == HB_SCRIPT_INVALID || script == HB_SCRIPT_COMMON ||
        script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
        return "Zzzz";
    char out[5] = {};
    hb_tag_to_string(hb_script_to_iso15924_tag(script), out);
    return std::string(out, 4);
}

bool neutral(std::string_view t) {
    return t == "Zinh" || t == "Zyyy" || t == "Zzzz";
}

std::optional<std::size_t> select(const FaceSet& set, char32_t c, std::string_view script,
                                  std::string_view requested, bool prefer_japanese) {
    // 1. A face of the document font catalogue that the user chose.
    if (set.catalogue) {
        if (const document_fonts::Face* chosen = document_fonts::face(*set.catalogue, requested)) {
            for (std::size_t i = 0; i < set.faces.size(); ++i) {
                const Face& f = set.faces[i];
                if (f.family == chosen->family && f.style == chosen->style && covers(f, c))
                    return i;
            }
        }
    }
    // 2. The Latin family the requested PDF font name hints at.
    const std::string key = face_key(requested);
    const std::string_view latin_family =
        key.find("cour") != std::string::npos || key.find("mono") != std::string::npos
            ? "Liberation Mono"
        : key.find("times") != std::string::npos || key.find("serif") != std::string::npos
            ? "Liberation Serif"
            : "Liberation Sans";
    // 3. The script faces are looked for.
    std::string_view effective = utf::valid(script) ? script : "Latn";
    if (effective == "Hani")
        effective = prefer_japanese ? "Jpan" : "Hans";
    else if (effective == "Hira" || effective == "Kana")
        effective = "Jpan";
    // 4. The preferred face of the script.
    std::optional<base::ByteSpan> preferred;
    if (effective == "Arab")
        preferred = set.preferred.arabic;
    else if (effective == "Hebr")
        preferred = set.preferred.hebrew;
    else if (effective == "Thai")
        preferred = set.preferred.thai;
    else if (effective == "Jpan")
        preferred = set.preferred.japanese;
    // 5-6. The best candidate.
    std::optional<std::size_t> best;
    std::pair<bool, bool> best_key{true, true};
    for (std::size_t i = 0; i < set.faces.size(); ++i) {
        const Face& f = set.faces[i];
        if (!f.lists(effective)) continue;
        if (effective == "Latn" && (f.lists("Jpan") || f.lists("Hans") || f.lists("Hant")))
            continue;
        if (!covers(f, c)) continue;
        const bool not_preferred = effective == "Latn" ? f.family != latin_family
                                   : preferred         ? !same_program(f.data, *preferred)
                                                       : true;
        const std::pair<bool, bool> k{not_preferred, f.style != "Regular"};
        if (!best || k < best_key) {
            best = i;
            best_key = k;
        }
    }
    return best;
}

std::optional<std::size_t> select(char32_t c, std::string_view script, std::string_view requested,
                                  bool prefer_japanese) {
    return select(faces(), c, script, requested, prefer_japanese);
}

bool available(const FaceSet& set, std::string_view text) {
    if (text.empty() || text.size() > MAX_ROW_BYTES) return false;
    bool prefer_japanese = false;
    utf::for_each(text, [&](char32_t c) {
        const std::string t = tag(c);
        if (t == "Kana" || t == "Hira") prefer_japanese = true;
    });
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf::next(text, pos);
        if (c == '\t' || c == '\n' || c == '\r' || c == 0x200E || c == 0x200F || c == 0x061C ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            continue;
        if (win_ansi_byte(c)) continue;
        if (select(set, c, tag(c), "Helvetica", prefer_japanese) ||
            select(set, c, "Latn", "Helvetica", prefer_japanese))
            return true;
    }
    return false;
}

bool available(std::string_view text) {
    return available(faces(), text);
}

} // namespace quillery::fonts::script_text
