#include "fonts/text_layout.hpp"

#include <unicode/ubidi.h>

#include <cmath>
#include <map>
#include <set>

#include "fonts/utf.hpp"

namespace quillery::fonts::script_text {
namespace {

bool directional_control(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

bool boundary(std::string_view s, std::size_t at) {
    return at == 0 || at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    utf::for_each(s, [&](char32_t) { ++n; });
    return n;
}

// The characters of the row with their byte offsets and the UTF-16 form ICU's
// bidirectional algorithm works on.
struct Chars {
    std::vector<char32_t> chars;
    std::vector<std::size_t> byte_at;      // per character
    std::vector<std::size_t> char_of_unit; // per UTF-16 unit: its character
    std::u16string utf16;
};

Chars decode(std::string_view text) {
    Chars out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = utf::next(text, pos);
        const std::size_t index = out.chars.size();
        out.chars.push_back(c);
        out.byte_at.push_back(at);
        if (c > 0xFFFF) {
            out.utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            out.char_of_unit.push_back(index);
            out.char_of_unit.push_back(index);
        } else {
            out.utf16.push_back(static_cast<char16_t>(c));
            out.char_of_unit.push_back(index);
        }
    }
    return out;
}

struct Run {
    std::size_t first = 0; // characters [first, last)
    std::size_t last = 0;
    int level = 0;
};

struct Segment {
    std::size_t face = 0;
    std::string text;
};

class Selector {
public:
    Selector(const FaceSet& set, std::string_view requested, bool prefer_japanese)
        : set_(set)
        , requested_(requested)
        , prefer_japanese_(prefer_japanese) {}

    std::optional<std::size_t> operator()(char32_t c, const std::string& script) {
        const auto key = std::make_pair(c, script);
        if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
        const auto face = select(set_, c, script, requested_, prefer_japanese_);
        cache_.emplace(key, face);
        return face;
    }

private:
    const FaceSet& set_;
    std::string_view requested_;
    bool prefer_japanese_;
    std::map<std::pair<char32_t, std::string>, std::optional<std::size_t>> cache_;
};

FontResult<void> shape(const FaceSet& set, const Segment& segment, bool rtl, double& pen,
                       Text& out) {
    if (segment.face >= set.faces.size())
        return std::unexpected(FontError("appearance face index"));
    const Face& face = set.faces[segment.face];
    const double upem = face.font.units_per_em() == 0 ? 1.0 : face.font.units_per_em();
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, segment.text.data(), static_cast<int>(segment.text.size()), 0,
                       static_cast<int>(segment.text.size()));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.shaper.get(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    std::set<std::uint32_t> values;
    for (unsigned i = 0; i < count; ++i) values.insert(info[i].cluster);
    std::map<std::uint32_t, std::size_t> cluster_of;
    FontResult<void> result;
    for (unsigned i = 0; i < count; ++i) {
        if (info[i].codepoint == 0) {
            result =
                std::unexpected(FontError("an approved face cannot shape this appearance row"));
            break;
        }
        const std::uint32_t v = info[i].cluster;
        const auto next = values.upper_bound(v);
        const std::size_t end = next == values.end() ? segment.text.size() : *next;
        Glyph g;
        g.face = segment.face;
        g.id = info[i].codepoint;
        const auto [it, fresh] = cluster_of.emplace(v, out.clusters.size());
        if (fresh) {
            std::string text;
            if (v <= end && end <= segment.text.size() && boundary(segment.text, v) &&
                boundary(segment.text, end))
                text = segment.text.substr(v, end - v);
            out.clusters.push_back(Cluster{pen, 0, std::max<std::size_t>(1, count_chars(text))});
            g.text = std::move(text);
        }
        g.cluster = it->second;
        g.x = pen + position[i].x_offset / upem;
        g.y = position[i].y_offset / upem;
        const double advance = position[i].x_advance / upem;
        pen += advance;
        out.clusters[g.cluster].width += advance;
        out.glyphs.push_back(std::move(g));
    }
    hb_buffer_destroy(buffer);
    return result;
}

} // namespace

FontResult<Text> Text::with_direction(std::string_view row, std::string_view requested,
                                      std::optional<bool> rtl, const FaceSet& set) {
    if (row.size() > MAX_ROW_BYTES || row.find_first_of("\n\r") != std::string_view::npos)
        return std::unexpected(
            FontError("appearance text must be one row of at most 16384 UTF-8 bytes"));
    Text out;
    out.text = std::string(row);
    for (char& c : out.text)
        if (c == '\t') c = ' ';
    const Chars chars = decode(out.text);
    const auto length = static_cast<int32_t>(chars.utf16.size());
    if (rtl) {
        out.rtl = *rtl;
    } else {
        out.rtl = ubidi_getBaseDirection(chars.utf16.data(), length) == UBIDI_RTL;
    }
    if (out.text.empty()) return out;

    bool prefer_japanese = false;
    std::vector<std::string> tags;
    tags.reserve(chars.chars.size());
    for (const char32_t c : chars.chars) {
        tags.push_back(tag(c));
        if (tags.back() == "Kana" || tags.back() == "Hira") prefer_japanese = true;
    }

    // The runs of the whole text as one line, in visual order.
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(length, 0, &status);
    ubidi_setPara(bidi, chars.utf16.data(), length, out.rtl ? 1 : 0, nullptr, &status);
    const int32_t run_count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    std::vector<Run> runs;
    for (int32_t r = 0; U_SUCCESS(status) && r < run_count; ++r) {
        int32_t start = 0;
        int32_t units = 0;
        ubidi_getVisualRun(bidi, r, &start, &units);
        if (units <= 0) continue;
        Run run;
        run.first = chars.char_of_unit[static_cast<std::size_t>(start)];
        run.last = chars.char_of_unit[static_cast<std::size_t>(start + units - 1)] + 1;
        run.level = ubidi_getLevelAt(bidi, start);
        runs.push_back(run);
    }
    ubidi_close(bidi);
    if (U_FAILURE(status)) return std::unexpected(FontError("appearance text cannot be ordered"));

    Selector choose(set, requested, prefer_japanese);
    // Characters that nothing can draw, in logical order.
    for (std::size_t i = 0; i < chars.chars.size() && !out.missing; ++i) {
        const char32_t c = chars.chars[i];
        if (directional_control(c)) continue;
        const std::string script = neutral(tags[i]) ? "Latn" : tags[i];
        if (!choose(c, script) && !choose(c, "Latn")) out.missing = c;
    }

    double pen = 0;
    for (const Run& run : runs) {
        std::string run_script = "Latn";
        for (std::size_t i = run.first; i < run.last; ++i) {
            if (!neutral(tags[i])) {
                run_script = tags[i];
                break;
            }
        }
        std::vector<Segment> segments;
        std::string script = run_script;
        for (std::size_t i = run.first; i < run.last; ++i) {
            const char32_t c = chars.chars[i];
            if (directional_control(c)) continue;
            if (!neutral(tags[i])) script = tags[i];
            auto face = choose(c, script);
            if (!face) face = choose(c, "Latn");
            std::string_view piece(out.text);
            const std::size_t end =
                i + 1 < chars.byte_at.size() ? chars.byte_at[i + 1] : out.text.size();
            piece = piece.substr(chars.byte_at[i], end - chars.byte_at[i]);
            if (!face) {
                if (!out.missing) out.missing = c;
                face = select(set, U'?', "Latn", requested, false);
                if (!face)
                    return std::unexpected(FontError("the bundled Latin fallback is unavailable"));
                piece = "?";
            }
            if (segments.empty() || segments.back().face != *face)
                segments.push_back(Segment{*face, {}});
            segments.back().text += piece;
        }
        const bool odd = run.level % 2 != 0;
        if (odd) std::reverse(segments.begin(), segments.end());
        for (const Segment& s : segments) {
            if (auto ok = shape(set, s, odd, pen, out); !ok) return std::unexpected(ok.error());
            if (out.glyphs.size() > MAX_ROW_GLYPHS)
                return std::unexpected(FontError("appearance geometry exceeds its budget"));
        }
    }
    out.width = pen;
    if (!std::isfinite(out.width) || out.glyphs.size() > MAX_ROW_GLYPHS)
        return std::unexpected(FontError("appearance geometry exceeds its budget"));
    return out;
}

std::pair<double, double> Text::vertical(const FaceSet& set) const {
    double ascent = 0.8;
    double descent = -0.2;
    std::set<std::size_t> used;
    for (const Glyph& g : glyphs) used.insert(g.face);
    for (const std::size_t i : used) {
        if (i >= set.faces.size()) continue;
        const Face& face = set.faces[i];
        const double upem = face.font.units_per_em() == 0 ? 1.0 : face.font.units_per_em();
        hb_font_extents_t extents{};
        hb_font_get_h_extents(face.shaper.get(), &extents);
        const double a = extents.ascender / upem;
        const double d = extents.descender / upem;
        if (!std::isnan(a)) ascent = std::max(ascent, a);
        if (!std::isnan(d)) descent = std::min(descent, d);
    }
    return {ascent, descent};
}

} // namespace quillery::fonts::script_text
