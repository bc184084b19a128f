#include "fonts/std14.hpp"

#include <array>
#include <utility>

#include "base/result.hpp"
#include "fonts/dorix.hpp"
#include "fonts/opentype.hpp"
#include "fonts/std14_metrics.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

// The characters that WinAnsiEncoding places at 0x80-0x9F; 0 where it leaves a
// code unassigned.
constexpr std::array<char32_t, 32> WIN_ANSI_HIGH{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98
};

// Unicode's White_Space characters.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool only_white_space(std::string_view text) {
    bool only = true;
    utf::for_each(text, [&](char32_t c) { only = only && white_space(c); });
    return only;
}

bool full_width(char32_t c) {
    static constexpr std::array<std::pair<char32_t, char32_t>, 12> RANGES{{
        {0x1100, 0x115F},
        {0x2E80, 0x303E},
        {0x3041, 0x33FF},
        {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF},
        {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},
        {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},
        {0x20000, 0x3FFFD},
    }};
    for (const auto& [lo, hi] : RANGES)
        if (c >= lo && c <= hi) return true;
    return false;
}

bool half_width(char32_t c) {
    return (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE);
}

void push_u16(base::ByteVector& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

std::optional<std::uint8_t> win_ansi_byte(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < WIN_ANSI_HIGH.size(); ++i)
        if (WIN_ANSI_HIGH[i] != 0 && WIN_ANSI_HIGH[i] == c)
            return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

base::ByteVector win_ansi(std::string_view text) {
    base::ByteVector out;
    out.reserve(text.size());
    utf::for_each(text, [&](char32_t c) {
        if (c == '\t')
            out.push_back(' ');
        else
            out.push_back(win_ansi_byte(c).value_or('?'));
    });
    return out;
}

std::optional<char32_t> first_non_win_ansi(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf::next(text, pos);
        if (c != '\t' && !win_ansi_byte(c)) return c;
    }
    return std::nullopt;
}

base::ByteVector literal(base::ByteSpan bytes) {
    base::ByteVector out;
    out.reserve(bytes.size() + 2);
    out.push_back('(');
    for (const std::uint8_t b : bytes) {
        switch (b) {
        case '(':
        case ')':
        case '\\':
            out.push_back('\\');
            out.push_back(b);
            break;
        case '\n':
            out.push_back('\\');
            out.push_back('n');
            break;
        case '\r':
            out.push_back('\\');
            out.push_back('r');
            break;
        default: out.push_back(b);
        }
    }
    out.push_back(')');
    return out;
}

std::string_view Std14::base_font() const {
    return std14_metrics::BASE_FONTS[index()];
}

double Std14::text_width(std::string_view text, double size) const {
    const auto& row = std14_metrics::WIDTHS[index()];
    double sum = 0;
    for (const std::uint8_t b : win_ansi(text)) sum += row[b];
    return sum * size / 1000.0;
}

std::optional<Std14Match> Std14::recognise(std::string_view name) {
    if (const auto plus = name.rfind('+'); plus != std::string_view::npos)
        name = name.substr(plus + 1);
    std::string key;
    for (const char ch : name) {
        if (ch >= 'A' && ch <= 'Z')
            key.push_back(static_cast<char>(ch - 'A' + 'a'));
        else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            key.push_back(ch);
    }
    const auto has = [&](std::string_view word) { return key.find(word) != std::string::npos; };
    const int style = (has("bold") ? 1 : 0) + (has("italic") || has("oblique") ? 2 : 0);
    const auto family = [&](Value regular, bool approximate) {
        return Std14Match{Std14(static_cast<Value>(regular + style)), approximate};
    };
    if (has("symbol")) return Std14Match{Std14(Symbol), false};
    if (has("zapf") || has("dingbat")) return Std14Match{Std14(ZapfDingbats), false};
    if (has("courier")) return family(Courier, false);
    if (has("mono")) return family(Courier, true);
    if (has("times")) return family(TimesRoman, false);
    if (has("serif") && !has("sans")) return family(TimesRoman, true);
    if (has("roman")) return family(TimesRoman, true);
    if (has("helvetica") || has("arial")) return family(Helvetica, false);
    return std::nullopt;
}

double helvetica_width(std::string_view text, double size) {
    return Std14(Std14::Helvetica).text_width(text, size);
}

FontResult<double> inter_width(std::string_view text, double size) {
    // Parsed once: the face's bytes are constant for the life of the process.
    static const FontResult<OpenTypeFace> face = []() -> FontResult<OpenTypeFace> {
        const DorixFont& inter = inter_regular_face();
        const base::ByteSpan data = QTRY(inter.data());
        auto opened = OpenTypeFace::open(data);
        if (!opened)
            return std::unexpected(FontError("the built-in font Inter Regular cannot be read: " +
                                             opened.error().text()));
        return opened;
    }();
    if (!face) return std::unexpected(face.error());
    if (!face->char_map()) return 0.0;
    const double scale = size / (face->units_per_em() == 0 ? 1.0 : face->units_per_em());
    double width = 0;
    utf::for_each(text, [&](char32_t c) {
        if (const auto glyph = face->glyph_index(c))
            if (const auto advance = face->advance(*glyph)) width += *advance * scale;
    });
    return width;
}

double cjk_width(std::string_view text, double size) {
    double width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = utf::next(text, pos);
        if (full_width(c))
            width += size;
        else if (half_width(c))
            width += size / 2;
        else
            width += helvetica_width(text.substr(start, pos - start), size);
    }
    return width;
}

std::vector<std::string> wrap_with(std::string_view text, double size, double max_width,
                                   const WidthFunction& width) {
    const double space = width(" ", size);
    std::string normalised;
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalised.push_back(text[i] == '\r' ? '\n' : text[i]);
    }

    std::vector<std::string> lines;
    std::string_view rest = normalised;
    while (true) {
        const std::size_t brk = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, brk);
        std::string line;
        double line_width = 0;
        bool line_empty = true;
        std::string_view words = paragraph;
        while (true) {
            const std::size_t gap = words.find(' ');
            const std::string_view word = words.substr(0, gap);
            const double w = width(word, size);
            const double candidate = line_empty ? w : line_width + space + w;
            if (candidate <= max_width) {
                if (!line_empty) line.push_back(' ');
                line.append(word);
                line_width = candidate;
                line_empty = false;
            } else {
                if (!only_white_space(line)) lines.push_back(std::move(line));
                line.clear();
                line_width = 0;
                std::size_t pos = 0;
                while (pos < word.size()) {
                    const std::size_t start = pos;
                    utf::next(word, pos);
                    const std::string_view ch = word.substr(start, pos - start);
                    const double cw = width(ch, size);
                    if (!line.empty() && line_width + cw > max_width) {
                        lines.push_back(std::move(line));
                        line.clear();
                        line_width = 0;
                    }
                    line.append(ch);
                    line_width += cw;
                }
                line_empty = line.empty();
            }
            if (gap == std::string_view::npos) break;
            words.remove_prefix(gap + 1);
        }
        lines.push_back(std::move(line));
        if (brk == std::string_view::npos) break;
        rest.remove_prefix(brk + 1);
    }
    return lines;
}

std::vector<std::string> wrap(std::string_view text, double size, double max_width) {
    return wrap_with(text, size, max_width, helvetica_width);
}

std::optional<UnicodeCMap> UnicodeCMap::from_name(std::string_view name) {
    if (name.size() < 3 || !utf::valid(name) || !name.starts_with("Uni") || !name.ends_with("-H"))
        return std::nullopt;
    std::string_view rest = name;
    while (true) {
        const std::size_t dash = rest.find('-');
        const std::string_view part = rest.substr(0, dash);
        if (part == "UCS2") return UnicodeCMap(Ucs2);
        if (part == "UTF16") return UnicodeCMap(Utf16);
        if (part == "UTF8") return UnicodeCMap(Utf8);
        if (part == "UTF32") return UnicodeCMap(Utf32);
        if (dash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(dash + 1);
    }
}

base::ByteVector UnicodeCMap::encode(std::string_view text) const {
    base::ByteVector out;
    out.reserve(text.size() * 2);
    utf::for_each(text, [&](char32_t c) {
        if (c == '\t') c = ' ';
        switch (value_) {
        case Ucs2: push_u16(out, c <= 0xFFFF ? c : U'?'); break;
        case Utf16:
            if (c <= 0xFFFF) {
                push_u16(out, c);
            } else {
                push_u16(out, 0xD800 + ((c - 0x10000) >> 10));
                push_u16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            break;
        case Utf8: {
            std::string s;
            utf::append(s, c);
            out.insert(out.end(), s.begin(), s.end());
            break;
        }
        case Utf32:
            push_u16(out, c >> 16);
            push_u16(out, c & 0xFFFF);
            break;
        }
    });
    return out;
}

} // namespace quillery::fonts
