#include "graphics/draw_font_encoding.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "fonts/encodings.hpp"
#include "fonts/glyph_names.hpp"
#include "fonts/utf.hpp"
#include "graphics/objects.hpp"

namespace quillery::graphics {
namespace {

// Glyph names by character, built once from the fonts component's list.
const std::unordered_map<char32_t, std::string_view>& names_by_char() {
    static const auto table = [] {
        std::unordered_map<char32_t, std::string_view> out;
        for (const auto& [name, c] : fonts::glyph_name_table()) out.emplace(c, name);
        return out;
    }();
    return table;
}

const std::array<char32_t, 256>* table_of(BaseEncoding encoding) {
    switch (encoding) {
    case BaseEncoding::Standard: return &fonts::encodings::STANDARD;
    case BaseEncoding::WinAnsi: return &fonts::encodings::WIN_ANSI;
    case BaseEncoding::MacRoman: return &fonts::encodings::MAC_ROMAN;
    case BaseEncoding::MacExpert: return nullptr;
    }
    return nullptr;
}

} // namespace

std::optional<BaseEncoding> base_encoding_named(std::string_view name) {
    if (name == "StandardEncoding") return BaseEncoding::Standard;
    if (name == "WinAnsiEncoding") return BaseEncoding::WinAnsi;
    if (name == "MacRomanEncoding") return BaseEncoding::MacRoman;
    if (name == "MacExpertEncoding") return BaseEncoding::MacExpert;
    return std::nullopt;
}

std::string_view base_encoding_name(BaseEncoding encoding, std::uint8_t code) {
    const auto* table = table_of(encoding);
    if (!table) return {};
    const char32_t c = (*table)[code];
    if (c == 0) {
        // WinAnsiEncoding shows a bullet for the codes it leaves unused above the space.
        if (encoding == BaseEncoding::WinAnsi && code > 0x20) return "bullet";
        return {};
    }
    // The fonts tables give the space character to the no-break space and the
    // hyphen to the soft hyphen, as these encodings' names do.
    const auto& names = names_by_char();
    const auto it = names.find(c);
    return it == names.end() ? std::string_view() : it->second;
}

std::optional<std::uint8_t> mac_roman_code(std::string_view name) {
    const auto c = glyph_name_char(name);
    if (!c) return std::nullopt;
    for (unsigned code = 0; code < 256; ++code)
        if (fonts::encodings::MAC_ROMAN[code] == *c) return static_cast<std::uint8_t>(code);
    return std::nullopt;
}

std::optional<char32_t> glyph_name_char(std::string_view name) {
    const auto text = fonts::glyph_text(name);
    if (!text || text->empty()) return std::nullopt;
    std::size_t pos = 0;
    const char32_t c = fonts::utf::next(*text, pos);
    if (pos != text->size()) return std::nullopt;
    return c;
}

std::string SimpleEncoding::name(std::uint8_t code, std::optional<BaseEncoding> implicit) const {
    if (!differences[code].empty()) return differences[code];
    const auto b = base ? base : implicit;
    if (!b) return {};
    return std::string(base_encoding_name(*b, code));
}

SimpleEncoding read_simple_encoding(const cos::Document& doc, const cos::Dict& font) {
    SimpleEncoding out;
    const Resolved encoding = entry(doc, font, "Encoding");
    if (!encoding) return out;
    if (const auto name = encoding->as_name()) {
        out.base = base_encoding_named(*name);
        out.has_entry = out.base.has_value();
        out.named_table = out.base == BaseEncoding::MacRoman || out.base == BaseEncoding::WinAnsi;
        return out;
    }
    const cos::Dict* dict = encoding->as_dict();
    if (!dict) return out;
    out.has_entry = true;
    if (const Resolved base = entry(doc, *dict, "BaseEncoding"); base && base->as_name())
        out.base = base_encoding_named(*base->as_name());
    const Resolved differences = entry(doc, *dict, "Differences");
    if (!differences || !differences->as_array()) return out;
    std::int64_t code = 0;
    std::size_t read = 0;
    for (const cos::Object& element : *differences->as_array()) {
        if (++read > MAX_DIFFERENCES) break;
        const Resolved value = resolved(doc, element);
        if (const auto n = value->as_int()) {
            code = *n;
        } else if (const auto glyph = value->as_name()) {
            if (code >= 0 && code < 256) out.differences[static_cast<std::size_t>(code)] = *glyph;
            if (code < 256) ++code;
        }
    }
    return out;
}

} // namespace quillery::graphics
