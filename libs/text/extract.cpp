#include "text/extract.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "graphics/budgets.hpp"
#include "graphics/page.hpp"
#include "interpreter/annotations.hpp"
#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "text/flows.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

namespace {

constexpr float kDegenerateSide = 0.000244140625f; // 2^-12
constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;

// Crop box cut by the media box, user unit applied, sides exchanged for a
// quarter turn; A4 for a degenerate box.
std::pair<float, float> page_size(const graphics::PageView& page) {
    const graphics::Rect box = page.page_box();
    float width = std::max(0.0f, static_cast<float>(box.x1 - box.x0));
    float height = std::max(0.0f, static_cast<float>(box.y1 - box.y0));
    const float unit = static_cast<float>(page.user_unit());
    if (!(width > kDegenerateSide) || !(height > kDegenerateSide)) return {kA4Width, kA4Height};
    width = std::max(width, 1.0f / unit) * unit;
    height = std::max(height, 1.0f / unit) * unit;
    if (page.quarter_turns() % 2 == 1) std::swap(width, height);
    return {width, height};
}

struct Counts {
    std::uint64_t total = 0, bad = 0, word = 0, symbol = 0;
};

std::uint64_t sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() / (b ? b : 1) ? std::numeric_limits<std::uint64_t>::max() : a * b;
}
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void count(std::string_view text, Counts& c) {
    for_each_code_point(text, [&](char32_t ch) {
        if (is_white_space(ch)) return;
        ++c.total;
        if (is_bad_character(ch)) ++c.bad;
        else if (is_alphanumeric(ch)) ++c.word;
        else if (is_symbol(ch)) ++c.symbol;
    });
}

bool native_bad(const Counts& n) {
    if (n.total == 0) return false;
    return sat(10, n.bad) > sat(3, n.total) ||
           (sat(20, n.bad) >= sat(3, n.total) && sat(5, sat_add(n.bad, n.symbol)) >= sat(2, n.total) &&
            sat_add(n.bad, n.symbol) > n.word);
}

bool ocr_usable(const Counts& o) {
    if (o.word == 0) return false;
    if (o.total == 0) return true;
    return sat(10, o.bad) <= sat(3, o.total) &&
           (sat(20, o.bad) < sat(3, o.total) || sat(5, sat_add(o.bad, o.symbol)) < sat(2, o.total) ||
            sat_add(o.bad, o.symbol) <= o.word);
}

// Presentation forms of Arabic and Hebrew ligatures become their letters.
void unfold_presentation_forms(std::string& text) {
    bool any = false;
    for_each_code_point(text, [&](char32_t c) {
        any = any || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
    });
    if (!any) return;
    std::string out;
    for_each_code_point(text, [&](char32_t c) {
        std::string one;
        append_utf8(one, c);
        if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC)) out += nfkc(one);
        else out += one;
    });
    text = std::move(out);
}

char mirror(char c) {
    switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return c;
    }
}

// In a right-to-left line whose brackets only pair up when read the other
// way round, every bracket is mirrored.
void mirror_brackets(PageText& page) {
    for (std::size_t i = 0; i < page.glyphs.size();) {
        std::size_t j = i;
        while (j < page.glyphs.size() && page.lines[j] == page.lines[i]) ++j;
        std::size_t rtl = 0, ltr = 0;
        std::string chars;
        for (std::size_t k = i; k < j; ++k) {
            for_each_code_point(page.glyphs[k].text, [&](char32_t c) {
                const Bidi b = bidi_class(c);
                if (b == Bidi::R || b == Bidi::AL) ++rtl;
                else if (b == Bidi::L) ++ltr;
            });
            for (const char c : page.glyphs[k].text)
                if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') chars += c;
        }
        auto balanced = [&](bool swapped) {
            std::string stack;
            for (char c : chars) {
                if (swapped) c = mirror(c);
                if (c == '(' || c == '[' || c == '{') {
                    stack += c;
                } else {
                    if (stack.empty() || stack.back() != mirror(c)) return false;
                    stack.pop_back();
                }
            }
            return stack.empty();
        };
        if (rtl > ltr && !chars.empty() && !balanced(false) && balanced(true)) {
            for (std::size_t k = i; k < j; ++k)
                for (char& c : page.glyphs[k].text) c = mirror(c);
        }
        i = j;
    }
}

} // namespace

std::expected<PageText, std::string> extract_page_filtered(
    const cos::Document& doc, std::span<const model::Page> pages, std::size_t index,
    const interp::InterpreterSettings& settings, TextExclusions exclusions,
    const interp::InterpreterCache* cache) {
    // 1. Page and size.
    if (index >= pages.size()) return std::unexpected(std::string(PAGE_UNREADABLE));
    const graphics::PageView page(doc, pages[index]);
    const auto [width, height] = page_size(page);

    // 2-5. Interpreter, device, content and warnings.
    TextDevice device(std::move(exclusions));
    {
        interp::Context context(doc, page.initial_transform(),
                                graphics::Rect{0, 0, double(width), double(height)},
                                cache ? *cache : interp::InterpreterCache::make(), settings);
        graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
        const graphics::Resources resources = page.resources();
        const interp::ContentPass pass = interp::interpret_content(reader, resources, context, device);
        // 6. Annotations.
        if (settings.render_annotations && !pass.cancelled)
            interp::annotation_pass(page, settings, context, device);
    }

    // 7. Finish.
    device.finish();
    if (device.mixed_span) return std::unexpected(std::string(MIXED_SPAN));

    // 8. Garbled check (no joiner repair yet: every unmapped glyph counts).
    if (!device.unrepaired.empty() || !device.unmapped.empty()) device.garbled = true;

    // 9. OCR decision.
    bool ocr_only = false;
    if (!device.ocr_glyphs.empty()) {
        Counts native, ocr;
        for (std::size_t i = 0; i < device.glyphs.size(); ++i)
            count(device.glyphs[i].glyph.text, device.ocr_glyphs.contains(i) ? ocr : native);
        if ((device.garbled || native_bad(native)) && ocr_usable(ocr)) {
            ocr_only = true;
            device.garbled = false;
        }
    }

    // 10. Kept glyphs.
    const std::unordered_set<std::size_t> unmapped(device.unmapped.begin(), device.unmapped.end());
    std::vector<CapturedGlyph> arrangement;
    std::vector<std::size_t> kept;
    std::vector<std::optional<TextGlyph>> slots;
    std::unordered_map<std::size_t, std::size_t> repaired_last;
    for (const auto& [first, last] : device.repaired) repaired_last.emplace(first, last);
    arrangement.reserve(device.glyphs.size());
    kept.reserve(device.glyphs.size());
    slots.reserve(device.glyphs.size());
    // The device's glyphs move into the arrangement list (their boxes stay
    // readable for the repaired runs below).
    for (std::size_t i = 0; i < device.glyphs.size(); ++i) {
        CapturedGlyph& g = device.glyphs[i];
        if (ocr_only && !device.ocr_glyphs.contains(i)) continue;
        if (g.glyph.text.empty() && !unmapped.contains(i)) continue;
        kept.push_back(i);
        TextGlyph slot = g.glyph;
        if (slot.text.empty()) slot.text = "\uFFFD"; // no joiner repair yet
        slots.push_back(std::move(slot));
        CapturedGlyph moved = std::move(g);
        if (const auto r = repaired_last.find(i); r != repaired_last.end() && r->second < device.glyphs.size()) {
            moved.glyph.rect = device.glyphs[r->second].glyph.rect;
            moved.glyph.quad = device.glyphs[r->second].glyph.quad;
        }
        arrangement.push_back(std::move(moved));
    }

    // 11. Flows.
    PageText text;
    form_flows({arrangement, kept, slots, width, height, &device.ocr_replacements, &device.spacing}, text);

    // 12. Presentation forms; 13. brackets.
    for (TextGlyph& g : text.glyphs) unfold_presentation_forms(g.text);
    mirror_brackets(text);

    // 15. Result.
    text.width = width;
    text.height = height;
    text.garbled = device.garbled;
    text.ocr_only = ocr_only;
    return text;
}

} // namespace quillery::text
