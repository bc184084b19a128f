// Splitting shown strings into codes, widths, shown characters and encoding
// new text in a document's font.
#include <algorithm>
#include <unordered_set>

#include "fonts/pdf.hpp"
#include "fonts/std14_metrics.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

bool matches(const CodeRange& r, base::ByteSpan bytes) {
    if (r.length > bytes.size()) return false;
    const std::size_t m = std::min({r.length, r.low.size(), r.high.size()});
    for (std::size_t i = 0; i < m; ++i) {
        const auto b = bytes[i];
        if (b < static_cast<std::uint8_t>(r.low[i]) || b > static_cast<std::uint8_t>(r.high[i]))
            return false;
    }
    return true;
}

// The one character of a text, or nothing.
std::optional<char32_t> single(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t pos = 0;
    const char32_t c = utf::next(text, pos);
    if (pos != text.size()) return std::nullopt;
    return c;
}

bool surrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

} // namespace

std::vector<std::pair<std::uint32_t, std::size_t>> Metrics::codes(base::ByteSpan shown) const {
    std::vector<std::pair<std::uint32_t, std::size_t>> out;
    out.reserve(shown.size());
    std::size_t pos = 0;
    while (pos < shown.size()) {
        const base::ByteSpan rest = shown.subspan(pos);
        std::size_t n = 1;
        switch (code_space.kind) {
        case Codes::Kind::OneByte: n = 1; break;
        case Codes::Kind::TwoByte: n = 2; break;
        case Codes::Kind::Ranges: {
            const auto& ranges = code_space.ranges;
            n = ranges.empty() ? 1 : ranges.front().length;
            for (const CodeRange& r : ranges) {
                if (matches(r, rest)) {
                    n = r.length;
                    break;
                }
            }
            break;
        }
        }
        n = std::max<std::size_t>(1, std::min(n, rest.size()));
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < n; ++i) code = code << 8 | rest[i];
        out.emplace_back(code, n);
        pos += n;
    }
    return out;
}

std::uint32_t Metrics::cid(std::uint32_t code) const {
    if (cid_ranges.entries.empty()) return code;
    const auto* e = cid_ranges.find(code);
    if (!e) return 0;
    const std::uint64_t offset = code > e->first ? code - e->first : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset + e->value, UINT32_MAX));
}

double Metrics::width(std::uint32_t code) const {
    if (composite) {
        const std::uint32_t c = cid(code);
        if (const auto it = cid_widths.find(c); it != cid_widths.end()) return it->second * scale;
        if (const auto* e = cid_width_ranges.find(c)) return e->value * scale;
        return missing_width * scale;
    }
    if (code >= first_char && code - first_char < widths.size())
        return widths[code - first_char] * scale;
    if (standard) {
        std::uint32_t c = code;
        if (*standard != Std14::Symbol && *standard != Std14::ZapfDingbats) {
            if (const auto it = unicode.names.find(code); it != unicode.names.end())
                if (const auto ch = single(it->second))
                    if (const auto byte = win_ansi_byte(*ch)) c = *byte;
        }
        if (c <= 255) {
            if (const auto w = std14_metrics::WIDTHS[standard->index()][c]; w != 0)
                return w / 1000.0;
        }
    }
    return missing_width * scale;
}

std::optional<std::string> Metrics::text(std::uint32_t code) const {
    if (auto t = unicode.text(code)) return t;
    if (composite && collection_text) {
        const std::uint32_t c = cid(code);
        if (c < collection_text->by_cid.size() && !collection_text->by_cid[c].empty()) {
            std::string out;
            for (const char32_t ch : collection_text->by_cid[c]) utf::append(out, ch);
            return out;
        }
    }
    return std::nullopt;
}

bool Metrics::shows(std::uint32_t code, char32_t c) const {
    const auto t = text(code);
    if (!t || single(*t) != c) return false;
    if (composite) {
        const std::uint32_t id = cid(code);
        if (id == 0) return false;
        if (cid_widths.contains(id) || cid_width_ranges.find(id)) return true;
        if (!subset) return true;
        if (outlined_cids.empty()) return has_dw;
        if (id / 64 < outlined_cids.size()) return (outlined_cids[id / 64] >> (id % 64)) & 1;
        return false;
    }
    if (code >= first_char && code - first_char < widths.size())
        return widths[code - first_char] > 0 || code == 32;
    return widths.empty() && !subset;
}

std::optional<base::ByteVector> Metrics::encode(std::string_view text) const {
    std::vector<char32_t> distinct;
    {
        std::unordered_set<char32_t> seen;
        utf::for_each(text, [&](char32_t c) {
            if (seen.insert(c).second) distinct.push_back(c);
        });
    }
    EncoderMap map;
    for (const char32_t c : distinct)
        if (const auto it = encoder.find(c); it != encoder.end()) keep(map, c, it->second);

    const auto offer = [&](const BfRange& r, std::uint64_t offset, char32_t c) {
        if (r.last < r.first || offset > std::uint64_t(r.last - r.first)) return false;
        const std::uint64_t code = std::uint64_t(r.first) + offset;
        if (code > UINT32_MAX || !shows(static_cast<std::uint32_t>(code), c)) return false;
        keep(map, c, static_cast<std::uint32_t>(code));
        return true;
    };
    for (const BfRange& r : unicode.ranges) {
        for (const char32_t c : distinct) {
            if (r.units.size() == 1) {
                const std::uint32_t u = r.units[0];
                if (c == 0xFFFD) {
                    const std::uint64_t span = r.last >= r.first ? r.last - r.first : 0;
                    for (std::uint64_t offset = 0; offset <= span; ++offset) {
                        const std::uint32_t unit = (u + offset) & 0xFFFF;
                        if ((surrogate(unit) || unit == 0xFFFD) && offer(r, offset, c)) break;
                    }
                } else if (c <= 0xFFFF) {
                    offer(r, (c - u) & 0xFFFF, c);
                }
            } else if (r.units.size() == 2 && c > 0xFFFF && c <= 0x10FFFF) {
                const std::uint32_t v = c - 0x10000;
                const std::uint32_t high = 0xD800 + (v >> 10), low = 0xDC00 + (v & 0x3FF);
                if (high == r.units[0]) offer(r, (low - r.units[1]) & 0xFFFF, c);
            }
        }
    }

    const std::size_t k = code_len == 0 ? 1 : std::min<std::size_t>(code_len, 4);
    base::ByteVector out;
    out.reserve(text.size() * k);
    bool ok = true;
    utf::for_each(text, [&](char32_t c) {
        if (!ok) return;
        const auto it = map.find(c);
        if (it == map.end()) {
            ok = false;
            return;
        }
        for (std::size_t i = k; i-- > 0;)
            out.push_back(static_cast<std::uint8_t>(it->second >> (8 * i)));
    });
    if (!ok) return std::nullopt;
    return out;
}

} // namespace quillery::fonts
