#include "fonts/scripts.hpp"

#include <unicode/uchar.h>

#include <cmath>
#include <cstring>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

bool in(char32_t c, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

constexpr std::array<std::string_view, SCRIPT_COUNT> NAMES_EN = {
    "Latin",    "Arabic",        "Hebrew",          "Greek",          "Cyrillic",
    "Armenian", "Georgian",      "Devanagari",      "Bengali",        "Tamil",
    "Thai",     "Chinese (Han)", "Japanese (Kana)", "Korean (Hangul)"};

constexpr std::array<std::string_view, SCRIPT_COUNT> NAMES_AR = {
    "لاتيني",     "عربي",   "عبري",   "يوناني",  "سيريلي",     "أرمني",         "جورجي",
    "ديفاناغاري", "بنغالي", "تاميلي", "تايلندي", "صيني (هان)", "ياباني (كانا)", "كوري (هانغول)"};

void push_range(std::vector<char32_t>& out, char32_t first, char32_t last) {
    for (char32_t c = first; c <= last; ++c) out.push_back(c);
}

void push_text(std::vector<char32_t>& out, std::string_view text) {
    utf::for_each(text, [&](char32_t c) { out.push_back(c); });
}

bool white(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    // Find the first and last characters that are not white space.
    std::size_t pos = 0;
    bool seen = false;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const char32_t c = utf::next(s, pos);
        if (!white(c)) {
            if (!seen) begin = at;
            seen = true;
            end = pos;
        }
    }
    if (!seen) return {};
    return std::string(s.substr(begin, end - begin));
}

std::uint16_t be16(base::ByteSpan b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t be32(base::ByteSpan b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

} // namespace

std::array<Script, SCRIPT_COUNT> all_scripts() {
    std::array<Script, SCRIPT_COUNT> out{};
    for (std::size_t i = 0; i < SCRIPT_COUNT; ++i) out[i] = static_cast<Script>(i);
    return out;
}

std::string_view script_name_en(Script s) {
    return NAMES_EN[static_cast<std::size_t>(s)];
}

std::string_view script_name_ar(Script s) {
    return NAMES_AR[static_cast<std::size_t>(s)];
}

std::optional<Script> script_of_char(char32_t c) {
    if (in(c, {{0x41, 0x5A}, {0x61, 0x7A}})) return Script::Latin;
    if (c == 0xD7 || c == 0xF7) return std::nullopt;
    if (in(c, {{0xC0, 0x24F},
               {0x1E00, 0x1EFF},
               {0x2C60, 0x2C7F},
               {0xA720, 0xA7FF},
               {0xFF21, 0xFF3A},
               {0xFF41, 0xFF5A}}))
        return Script::Latin;
    if (in(c, {{0x600, 0x6FF}, {0x750, 0x77F}, {0x870, 0x8FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}))
        return Script::Arabic;
    if (in(c, {{0x590, 0x5FF}, {0xFB1D, 0xFB4F}})) return Script::Hebrew;
    if (in(c, {{0x370, 0x3FF}, {0x1F00, 0x1FFF}})) return Script::Greek;
    if (in(c, {{0x400, 0x52F}, {0x1C80, 0x1C8F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}}))
        return Script::Cyrillic;
    if (in(c, {{0x530, 0x58F}})) return Script::Armenian;
    if (in(c, {{0x10A0, 0x10FF}, {0x1C90, 0x1CBF}, {0x2D00, 0x2D2F}})) return Script::Georgian;
    if (in(c, {{0x900, 0x97F}, {0xA8E0, 0xA8FF}})) return Script::Devanagari;
    if (in(c, {{0x980, 0x9FF}})) return Script::Bengali;
    if (in(c, {{0xB80, 0xBFF}})) return Script::Tamil;
    if (in(c, {{0xE00, 0xE7F}})) return Script::Thai;
    if (in(c, {{0x20000, 0x3FFFF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}}))
        return Script::Han;
    if (in(c, {{0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0xFF66, 0xFF9F}})) return Script::Kana;
    if (in(c, {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xAC00, 0xD7AF}})) return Script::Hangul;
    return std::nullopt;
}

std::vector<char32_t> required_chars(Script s) {
    std::vector<char32_t> out;
    switch (s) {
    case Script::Latin:
        push_range(out, 0x41, 0x5A);
        push_range(out, 0x61, 0x7A);
        break;
    case Script::Arabic:
        push_range(out, 0x621, 0x63A);
        push_range(out, 0x641, 0x64A);
        break;
    case Script::Hebrew: push_range(out, 0x5D0, 0x5EA); break;
    case Script::Greek:
        push_range(out, 0x391, 0x3A1);
        push_range(out, 0x3A3, 0x3A9);
        push_range(out, 0x3B1, 0x3C9);
        break;
    case Script::Cyrillic: push_range(out, 0x410, 0x44F); break;
    case Script::Armenian: push_range(out, 0x531, 0x556); break;
    case Script::Georgian: push_range(out, 0x10D0, 0x10F0); break;
    case Script::Devanagari: push_range(out, 0x905, 0x939); break;
    case Script::Bengali:
        for (char32_t c = 0x995; c <= 0x9B9; ++c)
            if (c != 0x9A9 && c != 0x9B1 && c != 0x9B3 && c != 0x9B4 && c != 0x9B5)
                out.push_back(c);
        break;
    case Script::Tamil: push_text(out, "அஆஇஈஉஊஎஏஐஒஓஔகஙசஞடணதநபமயரலவழளறன"); break;
    case Script::Thai: push_range(out, 0xE01, 0xE2E); break;
    case Script::Han: push_text(out, "一二三人大中日月山水木火土上下天"); break;
    case Script::Kana:
        push_text(out, "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆ"
                       "よらりるれろわをんアイウエオカキクケコ");
        break;
    case Script::Hangul: push_text(out, "가나다라마바사아자차카타파하한국어"); break;
    }
    return out;
}

Script dominant_script(std::string_view text) {
    std::array<std::size_t, SCRIPT_COUNT> count{};
    std::array<std::optional<std::size_t>, SCRIPT_COUNT> first{};
    std::size_t index = 0;
    utf::for_each(text, [&](char32_t c) {
        if (const auto s = script_of_char(c)) {
            const auto i = static_cast<std::size_t>(*s);
            ++count[i];
            if (!first[i]) first[i] = index;
        }
        ++index;
    });
    const auto kana = static_cast<std::size_t>(Script::Kana);
    const auto han = static_cast<std::size_t>(Script::Han);
    if (count[kana] > 0) {
        count[kana] += count[han];
        if (first[han] && (!first[kana] || *first[han] < *first[kana])) first[kana] = first[han];
        count[han] = 0;
    }
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < SCRIPT_COUNT; ++i) {
        if (count[i] == 0) continue;
        if (!best || count[i] > count[*best] ||
            (count[i] == count[*best] && *first[i] < *first[*best]))
            best = i;
    }
    return best ? static_cast<Script>(*best) : Script::Latin;
}

FontResult<ParsedFace> ParsedFace::parse(base::ByteSpan data, std::uint32_t index) {
    auto face = OpenTypeFace::open(data, index);
    if (!face) return std::unexpected(face.error());
    const auto head = face->table("head");
    const auto hhea = face->table("hhea");
    const auto maxp = face->table("maxp");
    if (!head || head->size() < 54)
        return std::unexpected(FontError("the font has no usable head table"));
    if (!hhea || hhea->size() < 36)
        return std::unexpected(FontError("the font has no usable hhea table"));
    if (!maxp || maxp->size() < 6)
        return std::unexpected(FontError("the font has no usable maxp table"));
    ParsedFace out(std::move(*face));
    if (const auto name = out.face_.table("name")) out.names_ = name_records(*name);
    const auto& maps = out.face_.char_maps();
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const CharMapTable& m = maps[i];
        if (m.platform == 0 || (m.platform == 3 && m.encoding == 1) ||
            (m.platform == 3 && m.encoding == 10 && (m.format == 12 || m.format == 13)))
            out.unicode_maps_.push_back(i);
    }
    return out;
}

bool ParsedFace::maps(char32_t c) const {
    for (const std::size_t i : unicode_maps_)
        if (face_.char_maps()[i].lookup(c)) return true;
    return false;
}

std::vector<std::string> names_for(const ParsedFace& face, std::uint16_t name_id) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (const NameRecord& r : face.names()) {
        if (r.name_id != name_id) continue;
        const auto text = name_text_utf16(r);
        if (!text) continue;
        std::string trimmed = trim(*text);
        if (trimmed.empty()) continue;
        (r.platform == 0 || (r.platform == 3 && r.language == 0x0409) ? first : second)
            .push_back(std::move(trimmed));
    }
    std::vector<std::string> out;
    for (auto* list : {&first, &second})
        for (std::string& s : *list)
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
    return out;
}

ScriptSet face_scripts(const ParsedFace& face) {
    ScriptSet out;
    for (const Script s : all_scripts()) {
        bool all = true;
        for (const char32_t c : required_chars(s))
            if (!face.maps(c)) {
                all = false;
                break;
            }
        if (all) out.insert(s);
    }
    return out;
}

FontResult<FaceInfo> analyze_face(base::ByteSpan data, std::uint32_t index) {
    auto parsed = ParsedFace::parse(data, index);
    if (!parsed) return std::unexpected(parsed.error());
    const ParsedFace& face = *parsed;
    FaceInfo info;
    const auto typographic = names_for(face, 16);
    const auto family = names_for(face, 1);
    info.family = !typographic.empty() ? typographic.front()
                  : !family.empty()    ? family.front()
                                       : "Unknown";
    for (const auto* list : {&typographic, &family})
        for (const std::string& name : *list)
            if (name != info.family &&
                std::find(info.aliases.begin(), info.aliases.end(), name) == info.aliases.end())
                info.aliases.push_back(name);
    const auto sub16 = names_for(face, 17);
    const auto sub2 = names_for(face, 2);
    info.style = !sub16.empty() ? sub16.front() : !sub2.empty() ? sub2.front() : "Regular";
    const auto full = names_for(face, 4);
    info.full_name = !full.empty() ? full.front() : info.family + " " + info.style;

    const auto os2 = face.face().table("OS/2");
    if (os2 && os2->size() >= 42) {
        info.family_class = static_cast<std::int16_t>(be16(*os2, 30));
        std::memcpy(info.panose.data(), os2->data() + 32, 10);
    }
    info.scripts = face_scripts(face);
    if (os2 && os2->size() >= 6) info.weight = be16(*os2, 4);
    bool italic = os2 && os2->size() >= 64 && (be16(*os2, 62) & 1) != 0;
    if (const auto post = face.face().table("post"); post && post->size() >= 16) {
        info.monospaced = be32(*post, 12) != 0;
        const double angle = static_cast<std::int32_t>(be32(*post, 4)) / 65536.0;
        if (angle != 0.0) italic = true;
    }
    info.italic = italic;
    info.index = index;
    return info;
}

} // namespace quillery::fonts
