#include "fonts/undrawn.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "fonts/std14.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

// Printable: a graphic character or the plain space; other spaces, line and
// paragraph separators, controls, format characters, surrogates, private use
// and unassigned code points are not.
bool printable(char32_t c) {
    if (c == ' ') return true;
    const auto category = u_charType(static_cast<UChar32>(c));
    switch (category) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED: return false;
    default: return true;
    }
}

std::string escaped(char32_t c) {
    switch (c) {
    case 0: return "\\0";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\'': return "\\'";
    default: break;
    }
    const bool extends = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
    if (c <= 0x10FFFF && printable(c) && !extends) {
        std::string out;
        utf::append(out, c);
        return out;
    }
    return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
}

} // namespace

void set_undrawn_mark(cos::Dict& dict, std::optional<char32_t> c) {
    if (!c) {
        dict.remove(UNDRAWN_KEY);
        return;
    }
    std::string text;
    utf::append(text, *c);
    dict.set(std::string(UNDRAWN_KEY), cos::Object(cos::PdfString::text(text)));
}

std::optional<char32_t> undrawn_mark(const cos::Dict& dict) {
    const cos::Object* value = dict.get(UNDRAWN_KEY);
    if (!value) return std::nullopt;
    const cos::PdfString* s = value->as_string();
    if (!s) return std::nullopt;
    const std::string text = s->to_text();
    if (text.empty()) return std::nullopt;
    std::size_t pos = 0;
    return utf::next(text, pos);
}

std::optional<char32_t> first_undrawable(std::string_view text) {
    std::optional<char32_t> found;
    utf::for_each(text, [&](char32_t c) {
        if (found || c == '\t' || c == '\n' || c == '\r') return;
        if (!win_ansi_byte(c)) found = c;
    });
    return found;
}

std::string undrawable_message(std::string_view place, char32_t c) {
    return fmt::format("the standard fonts can't draw \"{}\" (U+{:04X}) in {}; only Western "
                       "European characters can be written there for now",
                       escaped(c), static_cast<std::uint32_t>(c), place);
}

} // namespace quillery::fonts
