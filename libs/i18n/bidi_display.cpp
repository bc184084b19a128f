#include "i18n/bidi_display.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "fonts/utf.hpp"

namespace quillery::i18n {
namespace {

constexpr std::size_t MAX_SPANS = 64;
constexpr char32_t SPAN_BASE = 0xE000;

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}
bool in_rtl_sequence(char32_t c) { return is_rtl_char(c) || c == 0x200C || c == 0x200D; }
bool is_shortcut_symbol(char32_t c) { return c == 0x2303 || c == 0x2318 || c == 0x2325 || c == 0x21E7; }
bool is_span_boundary(char32_t c) {
    return is_space(c) || is_rtl_char(c) || c == U'(' || c == U')' || c == U'[' || c == U']' ||
           c == U'{' || c == U'}';
}

struct Char {
    char32_t c;
    std::size_t start, end; // bytes
};
std::vector<Char> decode(std::string_view text) {
    std::vector<Char> out;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t s = p;
        const char32_t c = fonts::utf::next(text, p);
        out.push_back({c, s, p});
    }
    return out;
}

// A text as ICU sees it: UTF-16 units with the byte offset of each unit's character.
struct Bidi {
    std::u16string units;
    std::vector<std::size_t> byte_of_unit; // one extra entry: the text's size
    std::vector<std::size_t> unit_of_byte;
    struct Closer {
        void operator()(UBiDi* b) const { ubidi_close(b); }
    };
    std::unique_ptr<UBiDi, Closer> para;

    Bidi(std::string_view text, std::optional<int> level) {
        unit_of_byte.assign(text.size() + 1, 0);
        std::size_t p = 0;
        while (p < text.size()) {
            const std::size_t s = p;
            char32_t c = fonts::utf::next(text, p);
            for (std::size_t b = s; b < p; ++b) unit_of_byte[b] = units.size();
            if (c > 0xFFFF) {
                c -= 0x10000;
                units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
                byte_of_unit.push_back(s);
                byte_of_unit.push_back(s);
            } else {
                units.push_back(static_cast<char16_t>(c));
                byte_of_unit.push_back(s);
            }
        }
        byte_of_unit.push_back(text.size());
        unit_of_byte[text.size()] = units.size();
        UErrorCode err = U_ZERO_ERROR;
        para.reset(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err));
        if (!para) return;
        ubidi_setPara(para.get(), reinterpret_cast<const UChar*>(units.data()),
                      static_cast<int32_t>(units.size()),
                      level ? static_cast<UBiDiLevel>(*level) : UBIDI_DEFAULT_LTR, nullptr, &err);
        if (U_FAILURE(err)) para.reset();
    }

    struct Paragraph {
        std::size_t start, end; // bytes, separator included
    };
    std::vector<Paragraph> paragraphs() const {
        std::vector<Paragraph> out;
        if (!para || units.empty()) return out;
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ubidi_countParagraphs(para.get());
        for (int32_t i = 0; i < n; ++i) {
            int32_t s = 0, e = 0;
            ubidi_getParagraphByIndex(para.get(), i, &s, &e, nullptr, &err);
            if (U_FAILURE(err)) break;
            out.push_back({byte_of_unit[s], byte_of_unit[e]});
        }
        return out;
    }
};

// The display form of text[start, end), a line inside one paragraph.
void push_line(std::string& out, std::string_view text, const Bidi& bidi, std::size_t start,
               std::size_t end) {
    if (!bidi.para || start >= end) return;
    const int32_t ls = static_cast<int32_t>(bidi.unit_of_byte[start]);
    const int32_t le = static_cast<int32_t>(bidi.unit_of_byte[end]);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, Bidi::Closer> line(ubidi_openSized(le - ls, 0, &err));
    if (!line) return;
    ubidi_setLine(bidi.para.get(), ls, le, line.get(), &err);
    if (U_FAILURE(err)) return;
    const int32_t runs = ubidi_countRuns(line.get(), &err);
    if (U_FAILURE(err)) return;
    std::string work;
    work.reserve(end - start);
    for (int32_t r = 0; r < runs; ++r) {
        int32_t rs = 0, rl = 0;
        ubidi_getVisualRun(line.get(), r, &rs, &rl);
        if (rl <= 0) continue;
        const UBiDiLevel level = ubidi_getLevelAt(line.get(), rs);
        const std::size_t bs = bidi.byte_of_unit[static_cast<std::size_t>(ls + rs)];
        const std::size_t be = bidi.byte_of_unit[static_cast<std::size_t>(ls + rs + rl)];
        const auto chars = decode(text.substr(bs, be - bs));
        if (level & 1) {
            for (auto it = chars.rbegin(); it != chars.rend(); ++it)
                if (!is_bidi_control(it->c)) fonts::utf::append(work, mirror_char(it->c));
        } else {
            for (const Char& c : chars)
                if (!is_bidi_control(c.c)) fonts::utf::append(work, c.c);
        }
    }
    // Right-to-left sequences go back to logical order for the shaper.
    std::vector<char32_t> seq;
    auto flush = [&] {
        for (auto it = seq.rbegin(); it != seq.rend(); ++it) fonts::utf::append(out, *it);
        seq.clear();
    };
    for (const Char& c : decode(work)) {
        if (in_rtl_sequence(c.c)) {
            seq.push_back(c.c);
        } else {
            flush();
            fonts::utf::append(out, c.c);
        }
    }
    flush();
}

bool is_edge(char32_t c) { return is_space(c) || c == 0x00B7; }

std::size_t count_words(std::string_view text) {
    return words(text, 0, text.size()).size();
}

struct Span {
    std::size_t start, end; // byte offsets into the body
};

std::optional<Span> placeholder_in(std::string_view s, std::size_t from) {
    const std::size_t open = s.find('{', from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = s.find('}', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return Span{open, close + 1};
}

std::optional<Span> shortcut_in(const std::vector<Char>& chars, std::size_t from_byte) {
    std::size_t i = 0;
    while (i < chars.size() && chars[i].start < from_byte) ++i;
    const std::size_t first = i;
    for (; i < chars.size(); ++i) {
        if (!is_shortcut_symbol(chars[i].c)) continue;
        std::size_t a = i, b = i;
        while (a > first && !is_span_boundary(chars[a - 1].c)) --a;
        while (b + 1 < chars.size() && !is_span_boundary(chars[b + 1].c)) ++b;
        return Span{chars[a].start, chars[b].end};
    }
    return std::nullopt;
}

std::string convert_line(std::string_view line) {
    const auto chars = decode(line);
    std::size_t lead = 0;
    while (lead < chars.size() && is_edge(chars[lead].c)) ++lead;
    if (lead == chars.size()) return std::string(line);
    std::size_t trail = chars.size();
    while (trail > lead && is_edge(chars[trail - 1].c)) --trail;
    const std::size_t body_start = chars[lead].start;
    const std::size_t body_end = chars[trail - 1].end;
    std::string_view body = line.substr(body_start, body_end - body_start);
    bool colon = false;
    if (body.ends_with(':') && count_words(body.substr(0, body.size() - 1)) <= 3) {
        colon = true;
        body.remove_suffix(1);
    }
    std::string working;
    std::vector<std::string> spans;
    const auto body_chars = decode(body);
    const bool has_private = std::any_of(body_chars.begin(), body_chars.end(), [](const Char& c) {
        return c.c >= SPAN_BASE && c.c < SPAN_BASE + MAX_SPANS;
    });
    if (has_private) {
        working = std::string(body);
    } else {
        std::size_t rest = 0;
        while (spans.size() < MAX_SPANS) {
            const auto ph = placeholder_in(body, rest);
            const auto sc = shortcut_in(body_chars, rest);
            std::optional<Span> span = ph;
            if (sc && (!span || sc->start < span->start)) span = sc;
            if (!span) break;
            working.append(body.substr(rest, span->start - rest));
            fonts::utf::append(working, SPAN_BASE + static_cast<char32_t>(spans.size()));
            spans.emplace_back(body.substr(span->start, span->end - span->start));
            rest = span->end;
        }
        working.append(body.substr(rest));
    }
    std::string reordered;
    push_visual(reordered, working, 1);
    std::string out;
    out.reserve(line.size());
    out.append(line.substr(0, body_start));
    for (const Char& c : decode(reordered)) {
        if (c.c >= SPAN_BASE && c.c < SPAN_BASE + spans.size())
            out.append(spans[c.c - SPAN_BASE]);
        else
            fonts::utf::append(out, c.c);
    }
    if (colon) out.push_back(':');
    out.append(line.substr(body_end));
    return out;
}

bool is_separator(char32_t c) {
    return c == U'\n' || c == U'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

} // namespace

bool is_rtl_char(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

char32_t mirror_char(char32_t c) {
    switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'<': return U'>';
    case U'>': return U'<';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    case U'\u00AB': return U'\u00BB';
    case U'\u00BB': return U'\u00AB';
    default: return c;
    }
}

bool has_rtl(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size())
        if (is_rtl_char(fonts::utf::next(text, p))) return true;
    return false;
}

std::string display_rtl(std::string_view text) {
    if (!has_rtl(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        out += convert_line(line);
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        start = nl + 1;
    }
    return out;
}

void push_visual(std::string& out, std::string_view text, int paragraph_level) {
    const Bidi bidi(text, paragraph_level);
    for (const auto& p : bidi.paragraphs()) push_line(out, text, bidi, p.start, p.end);
}

std::string visual(std::string_view text) {
    if (!has_rtl(text)) return std::string(text);
    std::string out;
    push_visual(out, text, 0);
    return out;
}

std::string visual_auto(std::string_view text) {
    if (!has_rtl(text)) return std::string(text);
    const Bidi bidi(text, std::nullopt);
    std::vector<std::string> lines;
    for (const auto& p : bidi.paragraphs()) {
        if (p.end - p.start == 1 && text[p.start] == '\n' && p.start > 0 && text[p.start - 1] == '\r')
            continue;
        std::size_t end = p.end;
        while (end > p.start) {
            std::size_t q = end - 1;
            while (q > p.start && (static_cast<unsigned char>(text[q]) & 0xC0) == 0x80) --q;
            std::size_t tmp = q;
            if (!is_separator(fonts::utf::next(text, tmp))) break;
            end = q;
        }
        const auto ws = words(text, p.start, end);
        std::string line;
        if (!ws.empty()) push_line(line, text, bidi, ws.front().first, ws.back().second);
        lines.push_back(std::move(line));
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

std::vector<std::pair<std::size_t, std::size_t>> words(std::string_view text, std::size_t start,
                                                       std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    auto boundary = [&](std::size_t o) {
        return o == text.size() || (o < text.size() && (static_cast<unsigned char>(text[o]) & 0xC0) != 0x80);
    };
    if (end < start || end > text.size() || !boundary(start) || !boundary(end)) return out;
    std::optional<std::size_t> word;
    std::size_t p = start;
    while (p < end) {
        const std::size_t s = p;
        const char32_t c = fonts::utf::next(text, p);
        if (is_space(c)) {
            if (word) out.emplace_back(*word, s);
            word.reset();
        } else if (!word) {
            word = s;
        }
    }
    if (word) out.emplace_back(*word, end);
    return out;
}

} // namespace quillery::i18n
