#include "fonts/cmap.hpp"

#include <algorithm>
#include <queue>

#include <fmt/format.h>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

// A bfrange with one start text covers at most 0x10000 codes: the text's last
// unit runs through every 16-bit value once.
constexpr std::uint32_t MAX_RANGE_SPAN = 0xFFFF;

bool white(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool delimiter(char c) {
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return white(c);
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The big-endian value of a hex string's last four bytes.
std::uint32_t code_of(const Tok& t) {
    std::uint32_t v = 0;
    for (const char c : t.hex) v = v << 8 | static_cast<std::uint8_t>(c);
    return v;
}

void skip_past_close(Lexer& lexer) {
    while (auto t = lexer.next())
        if (t->kind == Tok::Kind::Close) return;
}

bool take(std::uint32_t& budget, std::uint32_t& counter, std::uint32_t cost, std::uint32_t& order) {
    if (budget < cost) return false;
    budget -= cost;
    if (counter != UINT32_MAX) ++counter;
    order = counter;
    return true;
}

void rebuild(Unicode& u) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    spans.reserve(u.ranges.size());
    for (const BfRange& r : u.ranges) spans.emplace_back(r.first, r.last);
    u.stretches = stretches(spans, true);

    constexpr std::uint64_t BMP_END = 0x10000;
    const auto stretch_end = [&](std::size_t i) {
        return std::min(i + 1 < u.stretches.size() ? u.stretches[i + 1].start : BMP_END, BMP_END);
    };
    std::uint64_t table_end = 0;
    for (std::size_t i = 0; i < u.stretches.size(); ++i)
        if (u.stretches[i].has_winner && u.stretches[i].start < BMP_END)
            table_end = std::max(table_end, stretch_end(i));
    u.bmp.assign(table_end, Unicode::NONE);
    for (std::size_t i = 0; i < u.stretches.size(); ++i) {
        const Stretch& s = u.stretches[i];
        if (!s.has_winner || s.start >= BMP_END) continue;
        std::fill(u.bmp.begin() + static_cast<std::ptrdiff_t>(s.start),
                  u.bmp.begin() + static_cast<std::ptrdiff_t>(stretch_end(i)), s.winner);
    }

    std::uint32_t max_code = 0;
    bool any = false;
    for (const auto& [code, e] : u.explicit_entries)
        if (code < BMP_END) max_code = std::max(max_code, code), any = true;
    u.explicit_bits.assign(any ? max_code / 64 + 1 : 0, 0);
    for (const auto& [code, e] : u.explicit_entries)
        if (code < BMP_END) u.explicit_bits[code / 64] |= std::uint64_t{1} << (code % 64);
}

} // namespace

std::optional<Tok> Lexer::next() {
    const std::string_view in = input_;
    while (pos_ < in.size()) {
        if (white(in[pos_])) {
            ++pos_;
        } else if (in[pos_] == '%') {
            while (pos_ < in.size() && in[pos_] != '\r' && in[pos_] != '\n') ++pos_;
        } else {
            break;
        }
    }
    if (pos_ >= in.size()) return std::nullopt;

    const std::size_t start = pos_;
    const auto word = [&](std::size_t end) {
        pos_ = end;
        return Tok{Tok::Kind::Word, in.substr(start, end - start), {}};
    };
    const char c = in[pos_];
    const char after = pos_ + 1 < in.size() ? in[pos_ + 1] : '\0';
    switch (c) {
    case '(': {
        std::size_t i = pos_, depth = 0;
        while (i < in.size()) {
            const char b = in[i++];
            if (b == '\\') {
                if (i < in.size()) ++i;
            } else if (b == '(') {
                ++depth;
            } else if (b == ')' && --depth == 0) {
                break;
            }
        }
        return word(i);
    }
    case '[': ++pos_; return Tok{Tok::Kind::Open, {}, {}};
    case ']': ++pos_; return Tok{Tok::Kind::Close, {}, {}};
    case '<': {
        if (pos_ + 1 < in.size() && after == '<') return word(pos_ + 2);
        Tok t{Tok::Kind::Hex, {}, {}};
        bool bad = false, closed = false;
        int high = -1;
        std::size_t i = pos_ + 1;
        while (i < in.size()) {
            const char b = in[i++];
            if (b == '>') {
                closed = true;
                break;
            }
            if (white(b)) continue;
            const int d = hex_digit(b);
            if (d < 0) {
                bad = true;
            } else if (high < 0) {
                high = d;
            } else {
                t.hex.push_back(static_cast<char>(high << 4 | d));
                high = -1;
            }
        }
        pos_ = i;
        if (bad || !closed || high >= 0 || t.hex.empty()) return Tok{Tok::Kind::BadHex, {}, {}};
        return t;
    }
    case '>':
        if (pos_ + 1 < in.size() && after == '>') return word(pos_ + 2);
        return word(pos_ + 1);
    case ')':
    case '{':
    case '}': return word(pos_ + 1);
    default: {
        std::size_t i = pos_ + 1;
        while (i < in.size() && !delimiter(in[i])) ++i;
        return word(i);
    }
    }
}

std::vector<Stretch> stretches(std::span<const std::pair<std::uint32_t, std::uint32_t>> ranges,
                               bool later_wins) {
    const std::size_t n = std::min<std::size_t>(ranges.size(), UINT32_MAX);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> starts(n);
    std::vector<std::uint64_t> ends(n);
    for (std::size_t i = 0; i < n; ++i) {
        starts[i] = {ranges[i].first, static_cast<std::uint32_t>(i)};
        ends[i] = std::uint64_t{ranges[i].second} + 1;
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());

    // Max-heap of keys: the index itself when later wins, its complement when earlier wins.
    std::priority_queue<std::uint32_t> heap;
    const auto key = [&](std::uint32_t index) { return later_wins ? index : ~index; };
    std::vector<Stretch> out;
    std::size_t si = 0, ei = 0;
    while (si < n || ei < n) {
        std::uint64_t pos = UINT64_MAX;
        if (si < n) pos = starts[si].first;
        if (ei < n) pos = std::min(pos, ends[ei]);
        for (; si < n && starts[si].first <= pos; ++si) heap.push(key(starts[si].second));
        for (; ei < n && ends[ei] <= pos; ++ei) {}
        while (!heap.empty() && ranges[key(heap.top())].second < pos) heap.pop();
        Stretch s{pos, !heap.empty(), heap.empty() ? 0 : key(heap.top())};
        if (!out.empty() && out.back().has_winner == s.has_winner &&
            (!s.has_winner || out.back().winner == s.winner))
            continue;
        out.push_back(s);
    }
    return out;
}

std::vector<std::uint16_t> code_units(std::string_view bytes) {
    bytes = bytes.substr(0, 2 * MAX_TEXT_UNITS);
    std::vector<std::uint16_t> units;
    units.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint16_t hi = static_cast<std::uint8_t>(bytes[i]);
        const std::uint16_t lo = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
        units.push_back(static_cast<std::uint16_t>(hi << 8 | lo));
    }
    return units;
}

std::string utf16(std::string_view bytes) {
    bytes = bytes.substr(0, 2 * MAX_TEXT_UNITS);
    std::array<std::uint16_t, MAX_TEXT_UNITS> units;
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint16_t hi = static_cast<std::uint8_t>(bytes[i]);
        const std::uint16_t lo = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
        units[n++] = static_cast<std::uint16_t>(hi << 8 | lo);
    }
    std::string out;
    utf::append_utf16(out, std::span(units.data(), n));
    return out;
}

std::string BfRange::text_at(std::uint32_t code) const {
    // Only the last unit moves with the code, wrapping at 16 bits.
    const auto offset = static_cast<std::uint16_t>(code < first ? 0 : code - first);
    const std::size_t n = units.size();
    const auto unit = [&](std::size_t i) {
        return i + 1 == n ? static_cast<std::uint16_t>(units[i] + offset) : units[i];
    };
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const std::uint16_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf::append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        utf::append(out, u);
    }
    return out;
}

std::optional<std::string> Unicode::text(std::uint32_t code) const {
    const BfRange* range = nullptr;
    if (code < 0x10000) {
        if (code < bmp.size() && bmp[code] != NONE) range = &ranges[bmp[code]];
    } else {
        auto it = std::upper_bound(stretches.begin(), stretches.end(), code,
                                   [](std::uint32_t c, const Stretch& s) { return c < s.start; });
        if (it != stretches.begin() && std::prev(it)->has_winner)
            range = &ranges[std::prev(it)->winner];
    }
    const bool maybe_explicit = code >= 0x10000 || (code / 64 < explicit_bits.size() &&
                                                    (explicit_bits[code / 64] >> (code % 64) & 1));
    if (maybe_explicit) {
        if (const auto it = explicit_entries.find(code); it != explicit_entries.end()) {
            if (range && range->order >= it->second.order) return range->text_at(code);
            return it->second.text;
        }
    }
    if (range) return range->text_at(code);
    if (const auto it = names.find(code); it != names.end()) return it->second;
    return std::nullopt;
}

bool add_explicit(Unicode& record, std::uint32_t& budget, std::uint32_t& counter,
                  std::uint32_t code, std::string text) {
    std::uint32_t order = 0;
    if (!take(budget, counter, 1, order)) return false;
    record.explicit_entries.insert_or_assign(code, Unicode::Explicit{order, std::move(text)});
    return true;
}

bool add_range(Unicode& record, std::uint32_t& budget, std::uint32_t& counter, std::uint32_t first,
               std::uint32_t last, std::vector<std::uint16_t> units) {
    std::uint32_t order = 0;
    if (!take(budget, counter, 2, order)) return false;
    record.ranges.push_back(BfRange{std::move(units), first, last, order});
    return true;
}

void parse_to_unicode(base::ByteSpan cmap, Unicode& record) {
    std::uint32_t budget = TO_UNICODE_BUDGET, counter = 0;
    Lexer lexer(cmap);
    bool spent = false;
    while (!spent) {
        auto tok = lexer.next();
        if (!tok) break;
        if (tok->is_word("beginbfchar")) {
            while (auto e = entry<2>(lexer, "endbfchar")) {
                auto& [src, dst] = *e;
                if (src.kind != Tok::Kind::Hex || dst.kind != Tok::Kind::Hex) continue;
                if (!add_explicit(record, budget, counter, code_of(src), utf16(dst.hex))) {
                    spent = true;
                    break;
                }
            }
        } else if (tok->is_word("beginbfrange")) {
            while (!spent) {
                auto e = entry<3>(lexer, "endbfrange");
                if (!e) break;
                auto& [low, high, dst] = *e;
                if (low.kind != Tok::Kind::Hex || high.kind != Tok::Kind::Hex) break;
                const std::uint32_t lo = code_of(low), hi = code_of(high);
                if (dst.kind == Tok::Kind::Hex) {
                    if (hi < lo || hi - lo > MAX_RANGE_SPAN) continue;
                    const bool stored =
                        lo == hi ? add_explicit(record, budget, counter, lo, utf16(dst.hex))
                                 : add_range(record, budget, counter, lo, hi, code_units(dst.hex));
                    spent = !stored;
                } else if (dst.kind == Tok::Kind::Open) {
                    if (hi < lo) {
                        skip_past_close(lexer);
                        continue;
                    }
                    bool finished = true; // every code up to hi took an element
                    for (std::uint64_t code = lo; code <= hi; ++code) {
                        auto element = lexer.next();
                        if (!element || element->kind == Tok::Kind::Close) {
                            finished = false;
                            break;
                        }
                        if (element->kind != Tok::Kind::Hex) continue;
                        if (!add_explicit(record, budget, counter, static_cast<std::uint32_t>(code),
                                          utf16(element->hex))) {
                            spent = true;
                            break;
                        }
                    }
                    if (finished && !spent) skip_past_close(lexer);
                }
            }
        }
    }
    rebuild(record);
}

std::string identity_to_unicode() {
    std::vector<std::uint32_t> starts{0x0020, 0x00A0};
    std::vector<std::uint32_t> ends{0x007E, 0x00FF};
    for (std::uint32_t high = 0x01; high <= 0xFF; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        starts.push_back(high << 8);
        ends.push_back(high << 8 | 0xFF);
    }
    std::string out = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    for (std::size_t block = 0; block < starts.size(); block += 100) {
        const std::size_t count = std::min<std::size_t>(100, starts.size() - block);
        out += fmt::format("{} beginbfrange\n", count);
        for (std::size_t i = block; i < block + count; ++i)
            out += fmt::format("<{:04X}> <{:04X}> <{:04X}>\n", starts[i], ends[i], starts[i]);
        out += "endbfrange\n";
    }
    return out;
}

} // namespace quillery::fonts
