#include "canvas/page_text.hpp"

#include <algorithm>
#include <limits>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillery::canvas {

namespace {

Rect box_rect(const text::Box& b) {
    return Rect{{std::min(b.x0, b.x1), std::min(b.y0, b.y1)},
                {std::max(b.x0, b.x1), std::max(b.y0, b.y1)}};
}

Rect unite(const Rect& a, const Rect& b) {
    return Rect{{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
                {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

bool inside(const Rect& outer, const Rect& inner) {
    return inner.min.x >= outer.min.x && inner.max.x <= outer.max.x && inner.min.y >= outer.min.y &&
           inner.max.y <= outer.max.y;
}

// Appends the code points of UTF-8 text folded for matching.
void fold_into(std::string_view s, FindOptions options, std::vector<UChar32>& out) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd =
        options.match_diacritics ? nullptr : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) nfd = nullptr;
    std::int32_t i = 0;
    const auto len = static_cast<std::int32_t>(s.size());
    while (i < len) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, len, c);
        if (c < 0) c = 0xFFFD;
        auto put = [&](UChar32 cp) {
            if (!options.match_diacritics && u_charType(cp) == U_NON_SPACING_MARK) return;
            out.push_back(options.case_sensitive ? cp : u_foldCase(cp, U_FOLD_CASE_DEFAULT));
        };
        icu::UnicodeString decomposed;
        if (nfd != nullptr && nfd->getDecomposition(c, decomposed)) {
            for (std::int32_t k = 0; k < decomposed.length(); k = decomposed.moveIndex32(k, 1))
                put(decomposed.char32At(k));
        } else {
            put(c);
        }
    }
}

bool is_space_cp(UChar32 c) {
    return u_isUWhiteSpace(c) != 0;
}

} // namespace

GlyphText::GlyphText(std::shared_ptr<const render::PageText> records)
    : records_(std::move(records)) {
    if (!records_) records_ = std::make_shared<const render::PageText>();
    const std::size_t n = records_->glyphs.size();
    const auto& line = records_->lines;
    // A glyph without a line number is a line of its own.
    auto line_at = [&](std::size_t i) -> std::uint64_t {
        return i < line.size() ? line[i] : (std::uint64_t{1} << 40) + i;
    };
    std::size_t start = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i == n || line_at(i) != line_at(start)) {
            lines_.push_back({start, i});
            start = i;
        }
    }
    if (!lines_.empty()) columns_.push_back({0, lines_.size()});
}

std::size_t GlyphText::glyph_count() const {
    return records_->glyphs.size();
}

Rect GlyphText::glyph_box(std::size_t glyph) const {
    if (glyph >= glyph_count()) return Rect::empty();
    return box_rect(records_->glyphs[glyph].rect);
}

const std::vector<std::uint32_t>& GlyphText::line_numbers() const {
    return records_->lines;
}

bool GlyphText::is_break(std::size_t glyph) const {
    const std::string& t = records_->glyphs[glyph].text;
    if (t.empty()) return true;
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(t.data()), i, static_cast<std::int32_t>(t.size()),
            c);
    return c < 0 || is_space_cp(c) || u_ispunct(c);
}

std::optional<std::pair<std::size_t, std::size_t>> GlyphText::word_at(std::size_t glyph) const {
    if (glyph >= glyph_count()) return std::nullopt;
    const auto& line = line_numbers();
    auto same_line = [&](std::size_t a, std::size_t b) {
        return a < line.size() && b < line.size() && line[a] == line[b];
    };
    std::size_t first = glyph;
    std::size_t last = glyph;
    if (is_break(glyph)) return std::pair{first, last};
    while (first > 0 && same_line(first - 1, glyph) && !is_break(first - 1) &&
           !(first < records_->space_before.size() && records_->space_before[first]))
        --first;
    while (last + 1 < glyph_count() && same_line(last + 1, glyph) && !is_break(last + 1) &&
           !(last + 1 < records_->space_before.size() && records_->space_before[last + 1]))
        ++last;
    return std::pair{first, last};
}

std::string GlyphText::text_of(std::size_t start, std::size_t end) const {
    end = std::min(end, glyph_count());
    std::string out;
    const auto& line = line_numbers();
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) {
            if (i < line.size() && i - 1 < line.size() && line[i] != line[i - 1])
                out += '\n';
            else if (i < records_->tab_before.size() && records_->tab_before[i])
                out += '\t';
            else if (i < records_->space_before.size() && records_->space_before[i])
                out += ' ';
        }
        out += records_->glyphs[i].text;
    }
    return out;
}

std::vector<Rect> GlyphText::line_rects(std::size_t start, std::size_t end) const {
    end = std::min(end, glyph_count());
    std::vector<Rect> out;
    for (const GlyphSpan& l : lines_) {
        const std::size_t a = std::max(l.start, start);
        const std::size_t b = std::min(l.end, end);
        if (a >= b) continue;
        Rect r = Rect::empty();
        for (std::size_t i = a; i < b; ++i) r = unite(r, glyph_box(i));
        out.push_back(r);
    }
    return out;
}

std::vector<std::size_t> GlyphText::glyphs_in(const Rect& r) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < glyph_count(); ++i)
        if (inside(r, glyph_box(i))) out.push_back(i);
    return out;
}

std::string GlyphText::column_text(const std::vector<std::size_t>& glyphs) const {
    std::string out;
    const auto& line = line_numbers();
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const std::size_t g = glyphs[k];
        if (g >= glyph_count()) continue;
        if (k > 0) {
            const std::size_t p = glyphs[k - 1];
            if (g < line.size() && p < line.size() && line[g] != line[p])
                out += '\n';
            else if (g != p + 1 || (g < records_->space_before.size() && records_->space_before[g]))
                out += ' ';
        }
        out += records_->glyphs[g].text;
    }
    return out;
}

std::vector<Rect> GlyphText::glyph_rects(const std::vector<std::size_t>& glyphs) const {
    std::vector<Rect> out;
    for (std::size_t g : glyphs)
        if (g < glyph_count()) out.push_back(glyph_box(g));
    return out;
}

std::vector<GlyphSpan> GlyphText::find(std::string_view query, FindOptions options,
                                       std::size_t limit) const {
    std::vector<UChar32> needle;
    fold_into(query, options, needle);
    // White space in the query matches one gap between words.
    std::vector<UChar32> q;
    for (UChar32 c : needle) {
        if (is_space_cp(c)) {
            if (!q.empty() && q.back() != ' ') q.push_back(' ');
        } else {
            q.push_back(c);
        }
    }
    while (!q.empty() && q.back() == ' ') q.pop_back();
    std::vector<GlyphSpan> out;
    if (q.empty() || limit == 0) return out;

    // The haystack: folded glyph text, with one space at word gaps and line
    // ends; each code point remembers its glyph (gaps the glyph after them).
    std::vector<UChar32> hay;
    std::vector<std::size_t> owner;
    const auto& line = line_numbers();
    for (std::size_t i = 0; i < glyph_count(); ++i) {
        const bool gap =
            i > 0 && ((i < line.size() && i - 1 < line.size() && line[i] != line[i - 1]) ||
                      (i < records_->space_before.size() && records_->space_before[i]) ||
                      (i < records_->tab_before.size() && records_->tab_before[i]));
        if (gap && !hay.empty() && hay.back() != ' ') {
            hay.push_back(' ');
            owner.push_back(i);
        }
        std::vector<UChar32> folded;
        fold_into(records_->glyphs[i].text, options, folded);
        for (UChar32 c : folded) {
            if (is_space_cp(c)) {
                if (hay.empty() || hay.back() == ' ') continue;
                c = ' ';
            }
            hay.push_back(c);
            owner.push_back(i);
        }
    }
    auto word_char = [&](std::size_t k) { return k < hay.size() && u_isalnum(hay[k]); };
    std::size_t k = 0;
    while (k + q.size() <= hay.size() && out.size() < limit) {
        if (!std::equal(q.begin(), q.end(), hay.begin() + static_cast<std::ptrdiff_t>(k))) {
            ++k;
            continue;
        }
        const std::size_t e = k + q.size();
        if (options.whole_words &&
            ((k > 0 && word_char(k - 1) && word_char(k)) || (word_char(e - 1) && word_char(e)))) {
            ++k;
            continue;
        }
        out.push_back({owner[k], owner[e - 1] + 1});
        k = e;
    }
    return out;
}

std::optional<std::size_t> GlyphText::nearest(Point p) const {
    if (glyph_count() == 0) return std::nullopt;
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < glyph_count(); ++i) {
        const float d = distance_sq(glyph_box(i), p);
        if (d == 0) return i;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

std::string GlyphText::region_text(std::size_t lo, std::size_t hi) const {
    return text_of(lo, hi);
}

std::vector<Rect> GlyphText::region_rects(std::size_t lo, std::size_t hi) const {
    return line_rects(lo, hi);
}

std::optional<std::size_t> GlyphText::position_at(Point p) const {
    for (std::size_t i = 0; i < glyph_count(); ++i) {
        const Rect b = glyph_box(i);
        if (b.contains(p)) return p.x > b.center().x ? i + 1 : i;
    }
    return std::nullopt;
}

SharedPageText make_glyph_text(std::vector<render::TextGlyph> glyphs,
                               std::vector<std::uint32_t> line_of,
                               std::vector<std::uint8_t> space_before) {
    auto records = std::make_shared<render::PageText>();
    records->glyphs = std::move(glyphs);
    records->lines = std::move(line_of);
    records->space_before = std::move(space_before);
    return std::make_shared<GlyphText>(std::move(records));
}

} // namespace quillery::canvas
