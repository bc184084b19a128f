#include "text/arabic_fold.hpp"

#include <algorithm>
#include <mutex>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/siphash.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

namespace {

std::optional<SourceRange> cover(const std::optional<SourceRange>& a, const std::optional<SourceRange>& b) {
    if (!a) return b;
    if (!b) return a;
    return SourceRange{std::min(a->start, b->start), std::max(a->end, b->end)};
}

const icu::Normalizer2* nfkd_instance() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* r = icu::Normalizer2::getNFKDInstance(status);
        return U_SUCCESS(status) ? r : nullptr;
    }();
    return n;
}

const icu::Normalizer2* nfkc_instance() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* r = icu::Normalizer2::getNFKCInstance(status);
        return U_SUCCESS(status) ? r : nullptr;
    }();
    return n;
}

// The full compatibility decomposition of one character.
void decompose(char32_t c, std::vector<char32_t>& out) {
    const icu::Normalizer2* n = nfkd_instance();
    if (!n || c < 0xA0) {
        out.push_back(c);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString d = n->normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
    if (U_FAILURE(status)) {
        out.push_back(c);
        return;
    }
    for (int32_t i = 0; i < d.length();) {
        const UChar32 x = d.char32At(i);
        out.push_back(static_cast<char32_t>(x));
        i += U16_LENGTH(x);
    }
}

// Sorts the non-starters in [from, end) by combining class, stably.
void order_marks(std::vector<Mapped>& v, std::size_t from) {
    std::stable_sort(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(),
                     [](const Mapped& a, const Mapped& b) {
                         return combining_class(a.ch) < combining_class(b.ch);
                     });
}

} // namespace

char32_t folded_char(char32_t c) {
    switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671: return 0x0627;
    case 0x0629: return 0x0647;
    case 0x0649: return 0x064A;
    case 0x066A: return 0x25;
    case 0x066B: return 0x2E;
    case 0x066C: return 0x2C;
    default: break;
    }
    if (c >= 0x0660 && c <= 0x0669) return c - 0x630;
    if (c >= 0x06F0 && c <= 0x06F9) return c - 0x6C0;
    return c;
}

bool is_arabic_script(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool is_arabic_mark(char32_t c) {
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED);
}

std::vector<Mapped> nfkc(std::vector<Mapped> in) {
    // Decomposition, each piece keeping its character's source; marks since
    // the last starter put in canonical order whenever a starter arrives.
    std::vector<Mapped> dec;
    dec.reserve(in.size());
    std::size_t since_starter = 0;
    std::vector<char32_t> pieces;
    for (const Mapped& m : in) {
        pieces.clear();
        decompose(m.ch, pieces);
        for (const char32_t p : pieces) {
            if (combining_class(p) == 0) {
                order_marks(dec, since_starter);
                dec.push_back({m.source, p});
                since_starter = dec.size();
            } else {
                dec.push_back({m.source, p});
            }
        }
    }
    order_marks(dec, since_starter);

    // Canonical composition onto the last starter.
    const icu::Normalizer2* comp = nfkc_instance();
    std::vector<Mapped> out;
    out.reserve(dec.size());
    std::optional<std::size_t> starter;
    std::uint8_t last_cc = 0;
    for (const Mapped& m : dec) {
        const std::uint8_t cc = combining_class(m.ch);
        if (starter && comp) {
            const bool intervening = out.size() - 1 != *starter;
            const bool blocked = intervening && last_cc >= cc;
            if (!blocked) {
                const UChar32 c = comp->composePair(static_cast<UChar32>(out[*starter].ch), static_cast<UChar32>(m.ch));
                if (c >= 0) {
                    Mapped& s = out[*starter];
                    s.ch = static_cast<char32_t>(c);
                    s.source = cover(s.source, m.source);
                    continue;
                }
            }
        }
        out.push_back(m);
        if (cc == 0) {
            starter = out.size() - 1;
            last_cc = 0;
        } else {
            last_cc = cc;
        }
    }
    return out;
}

Index fold_for_search(const std::vector<Mapped>& in, bool match_case, bool match_diacritics) {
    // Arabic runs normalised; everything else as it is.
    std::vector<Mapped> norm;
    norm.reserve(in.size());
    std::vector<Mapped> run;
    for (const Mapped& m : in) {
        if (is_arabic_script(m.ch)) {
            run.push_back(m);
            continue;
        }
        if (!run.empty()) {
            for (Mapped& r : nfkc(std::move(run))) norm.push_back(r);
            run.clear();
        }
        norm.push_back(m);
    }
    if (!run.empty())
        for (Mapped& r : nfkc(std::move(run))) norm.push_back(r);

    Index out;
    out.folded.reserve(norm.size());
    out.sources.reserve(norm.size());
    for (const Mapped& m : norm) {
        const char32_t c = m.ch;
        if (c == 0x0640 || (!match_diacritics && is_arabic_mark(c))) {
            // A dropped character still belongs to the glyphs of the letter it sits on.
            if (!out.folded.empty() && !is_white_space(out.folded.back()) && m.source)
                out.sources.back() = cover(out.sources.back(), m.source);
            continue;
        }
        const char32_t f = folded_char(c);
        if (is_white_space(f)) {
            if (!out.folded.empty() && out.folded.back() == 0x20) {
                if (m.source) out.sources.back() = cover(out.sources.back(), m.source);
            } else {
                out.folded.push_back(0x20);
                out.sources.push_back(m.source);
            }
            continue;
        }
        if (match_case) {
            out.folded.push_back(f);
            out.sources.push_back(m.source);
        } else {
            char32_t lower[3];
            const std::size_t n = fold_case_char(f, lower);
            for (std::size_t k = 0; k < n; ++k) {
                out.folded.push_back(lower[k]);
                out.sources.push_back(m.source);
            }
        }
    }
    return out;
}

std::vector<Mapped> page_characters(const PageText& page) {
    std::vector<Mapped> out;
    out.reserve(page.glyphs.size() + page.glyphs.size() / 4);
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        if (i > 0) {
            const bool space = i < page.space_before.size() && page.space_before[i];
            const bool line_change = i < page.lines.size() && page.lines[i] != page.lines[i - 1];
            if (space || line_change) out.push_back({std::nullopt, 0x20});
        }
        const SourceRange src{i, i + 1};
        for_each_code_point(page.glyphs[i].text, [&](char32_t c) { out.push_back({src, c}); });
    }
    return out;
}

std::uint64_t text_fingerprint(const PageText& page) {
    std::vector<std::uint8_t> bytes;
    std::size_t text_bytes = 0;
    for (const TextGlyph& g : page.glyphs) text_bytes += g.text.size() + 1;
    bytes.reserve(16 + page.lines.size() * 4 + page.space_before.size() + text_bytes);
    const auto put64 = [&](std::uint64_t v) {
        for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    put64(page.lines.size());
    for (const std::uint32_t l : page.lines)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(l >> (8 * k)));
    put64(page.space_before.size());
    for (const std::uint8_t s : page.space_before) bytes.push_back(s ? 1 : 0);
    for (const TextGlyph& g : page.glyphs) {
        bytes.insert(bytes.end(), g.text.begin(), g.text.end());
        bytes.push_back(0xFF);
    }
    return base::siphash13_64(base::ByteSpan(bytes.data(), bytes.size()));
}

SearchCache::SearchCache() : state_(std::make_shared<State>()) {}

SharedIndex SearchCache::index(const PageText& page, bool match_case, bool match_diacritics) const {
    const std::size_t slot = 2 * (match_case ? 1 : 0) + (match_diacritics ? 1 : 0);
    const std::uint64_t fp = text_fingerprint(page);
    {
        std::shared_lock read(state_->lock);
        if (state_->cached.fingerprint == fp && state_->cached.slots[slot]) return state_->cached.slots[slot];
    }
    // Folding runs outside the lock; two threads may build the same slot and
    // the first to store it wins.
    auto built = std::make_shared<const Index>(fold_for_search(page_characters(page), match_case, match_diacritics));
    std::unique_lock write(state_->lock);
    Cached& c = state_->cached;
    if (c.fingerprint != fp) {
        c.fingerprint = fp;
        c.slots = {};
    }
    if (!c.slots[slot]) c.slots[slot] = std::move(built);
    return c.slots[slot];
}

std::array<bool, 4> SearchCache::filled() const {
    std::shared_lock read(state_->lock);
    std::array<bool, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) out[k] = state_->cached.slots[k] != nullptr;
    return out;
}

} // namespace quillery::text
