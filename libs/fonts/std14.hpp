// Text in the standard 14 fonts: WinAnsiEncoding, PDF literal strings, widths,
// line breaking, recognition of standard font names, and encoding for the
// predefined Unicode CMaps.
//
// Texts are UTF-8; an invalid sequence counts as one U+FFFD character. All of
// this is pure functions over constant tables, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

// The WinAnsiEncoding code of one character, or nothing (control characters,
// U+007F-U+009F and everything WinAnsiEncoding does not hold).
std::optional<std::uint8_t> win_ansi_byte(char32_t c);

// One byte per character: a tab becomes a space, a character without a
// WinAnsi code becomes "?".
base::ByteVector win_ansi(std::string_view text);

// The first character that is neither a tab nor WinAnsi-encodable.
std::optional<char32_t> first_non_win_ansi(std::string_view text);

// The bytes as a PDF literal string: parentheses, backslash, line feed and
// carriage return escaped; every other byte copied unchanged.
base::ByteVector literal(base::ByteSpan bytes);

struct Std14Match;

// One of the standard 14 fonts, in the fixed order of std14_metrics::WIDTHS.
class Std14 {
public:
    enum Value : std::uint8_t {
        Helvetica,
        HelveticaBold,
        HelveticaOblique,
        HelveticaBoldOblique,
        TimesRoman,
        TimesBold,
        TimesItalic,
        TimesBoldItalic,
        Courier,
        CourierBold,
        CourierOblique,
        CourierBoldOblique,
        Symbol,
        ZapfDingbats,
    };
    static constexpr std::size_t COUNT = 14;

    constexpr Std14(Value v)
        : value_(v) {}
    constexpr Value value() const { return value_; }
    constexpr std::size_t index() const { return value_; }
    // The BaseFont name ("Helvetica-BoldOblique").
    std::string_view base_font() const;

    // Width of the text encoded with win_ansi, in text space units at `size`.
    // Symbol and ZapfDingbats are measured the same way over their own codes.
    double text_width(std::string_view text, double size) const;

    // Which standard font a font name stands for; `approximate` when only a
    // generic word ("mono", "serif", "roman") matched.
    static std::optional<Std14Match> recognise(std::string_view name);

    constexpr bool operator==(const Std14&) const = default;

private:
    Value value_;
};

struct Std14Match {
    Std14 font;
    bool approximate = false;
    bool operator==(const Std14Match&) const = default;
};

// Std14(Helvetica).text_width.
double helvetica_width(std::string_view text, double size);

// Width in the built-in Inter Regular face: advances through the face's
// character map, no kerning or shaping. Fails only when the face's file is not
// available or not readable.
FontResult<double> inter_width(std::string_view text, double size);

// The cell rule for CJK text: one em for wide characters, half an em for
// halfwidth forms, the Helvetica width for anything else.
double cjk_width(std::string_view text, double size);

using WidthFunction = std::function<double(std::string_view text, double size)>;

// Breaks text into lines no wider than max_width measured with `width`: at
// line feeds, carriage returns and CR LF pairs, then between space-separated
// words, and inside a word only when the word alone does not fit a line.
std::vector<std::string> wrap_with(std::string_view text, double size, double max_width,
                                   const WidthFunction& width);
// wrap_with measuring with helvetica_width.
std::vector<std::string> wrap(std::string_view text, double size, double max_width);

// One of the predefined Unicode CMap families (UniJIS-UCS2-H, UniGB-UTF16-H, ...).
class UnicodeCMap {
public:
    enum Value : std::uint8_t { Ucs2, Utf16, Utf8, Utf32 };

    constexpr UnicodeCMap(Value v)
        : value_(v) {}
    constexpr Value value() const { return value_; }

    // The family of a horizontal predefined Unicode CMap name, or nothing.
    static std::optional<UnicodeCMap> from_name(std::string_view name);
    // The codes of the text in this CMap; a tab is written as a space.
    base::ByteVector encode(std::string_view text) const;

    constexpr bool operator==(const UnicodeCMap&) const = default;

private:
    Value value_;
};

} // namespace quillery::fonts
