#include "gui_text/bidi.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "fonts/utf.hpp"

namespace quillery::gui_text::bidi {
namespace {

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// UTF-16 form of a UTF-8 text with, for every UTF-16 unit, the byte offset of
// its character.
struct Utf16 {
    std::u16string units;
    std::vector<std::size_t> byte_of_unit;
    std::vector<std::size_t> unit_of_byte;
};

Utf16 to_utf16(std::string_view text) {
    Utf16 u;
    u.unit_of_byte.assign(text.size() + 1, 0);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        char32_t c = fonts::utf::next(text, pos);
        for (std::size_t b = start; b < pos; ++b) u.unit_of_byte[b] = u.units.size();
        if (c > 0xFFFF) {
            c -= 0x10000;
            u.units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            u.units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            u.byte_of_unit.push_back(start);
            u.byte_of_unit.push_back(start);
        } else {
            u.units.push_back(static_cast<char16_t>(c));
            u.byte_of_unit.push_back(start);
        }
    }
    u.unit_of_byte[text.size()] = u.units.size();
    return u;
}

BidiPtr run_bidi(const std::u16string& units, std::optional<std::uint8_t> default_level) {
    UErrorCode err = U_ZERO_ERROR;
    BidiPtr b(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err));
    if (U_FAILURE(err) || !b) return nullptr;
    const UBiDiLevel para = default_level ? *default_level : UBIDI_DEFAULT_LTR;
    ubidi_setPara(b.get(), reinterpret_cast<const UChar*>(units.data()),
                  static_cast<int32_t>(units.size()), para, nullptr, &err);
    if (U_FAILURE(err)) return nullptr;
    return b;
}

} // namespace

struct Analysis::Icu {
    Utf16 u;
    BidiPtr bidi;
};

Analysis::Analysis(std::string_view text, std::optional<std::uint8_t> default_level) {
    levels_.assign(text.size(), 0);
    if (text.empty()) return;
    // Without a character from U+0590 up (every right-to-left letter and bidi
    // control lies there) and without a forced right-to-left paragraph, every
    // level is 0: nothing to analyse.
    const bool may_be_rtl = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0xD6;
    });
    if (!may_be_rtl && default_level.value_or(0) == 0) return;
    auto icu = std::make_shared<Icu>();
    icu->u = to_utf16(text);
    icu->bidi = run_bidi(icu->u.units, default_level);
    if (!icu->bidi) return;
    const Utf16& u = icu->u;
    UErrorCode err = U_ZERO_ERROR;
    const UBiDiLevel* lv = ubidi_getLevels(icu->bidi.get(), &err);
    if (U_FAILURE(err) || !lv) return;
    for (std::size_t i = 0; i < text.size(); ++i) levels_[i] = lv[u.unit_of_byte[i]];
    const int32_t n = ubidi_countParagraphs(icu->bidi.get());
    for (int32_t p = 0; p < n; ++p) {
        int32_t s = 0, e = 0;
        UBiDiLevel level = 0;
        ubidi_getParagraphByIndex(icu->bidi.get(), p, &s, &e, &level, &err);
        if (U_FAILURE(err)) break;
        const std::size_t bs = static_cast<std::size_t>(s) < u.byte_of_unit.size() ? u.byte_of_unit[s] : text.size();
        const std::size_t be = static_cast<std::size_t>(e) < u.byte_of_unit.size() ? u.byte_of_unit[e] : text.size();
        paragraphs_.push_back({bs, be, level});
    }
    icu_ = std::move(icu);
}

std::vector<std::uint8_t> Analysis::line_levels(const Paragraph& para, std::size_t start,
                                                std::size_t end) const {
    std::vector<std::uint8_t> out = levels_;
    start = std::max(start, para.start);
    end = std::min(end, para.end);
    if (!icu_ || start >= end) return out;
    const Utf16& u = icu_->u;
    const auto ls = static_cast<int32_t>(u.unit_of_byte[start]);
    const auto le = static_cast<int32_t>(u.unit_of_byte[end]);
    if (ls >= le) return out;
    UErrorCode err = U_ZERO_ERROR;
    BidiPtr line(ubidi_openSized(le - ls, 0, &err));
    if (!line) return out;
    // The line of the analysed text: rule L1 applies inside it.
    ubidi_setLine(icu_->bidi.get(), ls, le, line.get(), &err);
    const UBiDiLevel* lv = U_SUCCESS(err) ? ubidi_getLevels(line.get(), &err) : nullptr;
    if (U_SUCCESS(err) && lv) {
        for (std::size_t i = start; i < end; ++i) {
            const auto unit = static_cast<int32_t>(u.unit_of_byte[i]);
            if (unit >= ls && unit < le) out[i] = lv[unit - ls];
        }
    }
    return out;
}

std::vector<std::size_t> visual_order(const std::vector<std::uint8_t>& levels) {
    std::vector<std::size_t> order(levels.size());
    if (levels.empty()) return order;
    std::vector<int32_t> map(levels.size());
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), map.data());
    for (std::size_t i = 0; i < levels.size(); ++i) order[i] = static_cast<std::size_t>(map[i]);
    return order;
}

bool strong_direction(char32_t c, bool& rtl) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    if (d == U_LEFT_TO_RIGHT) {
        rtl = false;
        return true;
    }
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) {
        rtl = true;
        return true;
    }
    return false;
}

} // namespace quillery::gui_text::bidi
