// Reading a whole document font: name and style, subset tag, outlined CIDs,
// text map from the base encoding, Differences and ToUnicode, widths measured
// in the embedded program, the encoder map and the legacy Indic mark.
#include <algorithm>
#include <array>

#include "cos/stream_filters.hpp"
#include "fonts/encodings.hpp"
#include "fonts/glyph_names.hpp"
#include "fonts/opentype.hpp"
#include "fonts/pdf.hpp"
#include "fonts/pdf_detail.hpp"

namespace quillery::fonts {

using namespace detail;

namespace {

bool capital(char c) {
    return c >= 'A' && c <= 'Z';
}

bool has_subset_tag(std::string_view name) {
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, capital);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (capital(c)) c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

std::optional<char32_t> single(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t pos = 0;
    const char32_t c = utf::next(text, pos);
    if (pos != text.size()) return std::nullopt;
    return c;
}

std::optional<base::ByteVector> decoded(const cos::Document& doc, const cos::SharedObject& object,
                                        std::uint64_t limit) {
    if (!object) return std::nullopt;
    const cos::Stream* s = object->as_stream();
    if (!s) return std::nullopt;
    auto bytes = cos::decoded(doc, *s, limit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::uint16_t be16(base::ByteSpan d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::uint32_t be32(base::ByteSpan d, std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
           std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// The base encoding table of a simple font; nullptr for none.
const std::array<char32_t, 256>* base_encoding(const cos::Dict& font,
                                               const cos::SharedObject& encoding) {
    const std::array<char32_t, 256>* table = &encodings::STANDARD;
    if (const auto base = font.name("BaseFont")) {
        const auto match = Std14::recognise(utf8_lossy(*base));
        if (match && (match->font == Std14::Symbol || match->font == Std14::ZapfDingbats))
            table = nullptr;
    }
    std::optional<std::string_view> name;
    if (encoding) {
        if (const auto n = encoding->as_name())
            name = n;
        else if (const cos::Dict* d = encoding->as_dict())
            name = d->name("BaseEncoding");
    }
    if (name == "WinAnsiEncoding") return &encodings::WIN_ANSI;
    if (name == "StandardEncoding") return &encodings::STANDARD;
    if (name == "MacRomanEncoding") return &encodings::MAC_ROMAN;
    if (name == "MacExpertEncoding") return nullptr;
    return table;
}

void read_encoding(const cos::Document& doc, const cos::Dict& font, Unicode& record) {
    const auto encoding = resolved(doc, font, "Encoding");
    if (const auto* table = base_encoding(font, encoding)) {
        for (std::uint32_t code = 0; code < 256; ++code) {
            const char32_t c = (*table)[code];
            if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
            std::string text;
            utf::append(text, c);
            record.names[code] = std::move(text);
        }
    }
    if (!encoding || !encoding->as_dict()) return;
    const auto differences = resolved(doc, *encoding->as_dict(), "Differences");
    if (!differences || !differences->as_array()) return;
    std::uint32_t code = 0;
    for (const cos::Object& element : *differences->as_array()) {
        if (element.type() == cos::Object::Type::Integer) {
            code = clamp_u32(static_cast<double>(*element.as_int()));
        } else if (const auto glyph = element.as_name()) {
            if (auto text = glyph_text(*glyph))
                record.names[code] = std::move(*text);
            else
                record.names.erase(code);
            if (code != UINT32_MAX) ++code;
        }
    }
}

// The first of FontFile2 and FontFile3 that decodes and opens with a units per em.
struct EmbeddedProgram {
    base::ByteVector bytes;
    OpenTypeFace face;
};

std::optional<EmbeddedProgram> opentype_program(const cos::Document& doc,
                                                const cos::Dict& descriptor) {
    for (const std::string_view key : {"FontFile2", "FontFile3"}) {
        auto bytes = decoded(doc, resolved(doc, descriptor, key), MAX_FONT_STREAM);
        if (!bytes) continue;
        EmbeddedProgram program{std::move(*bytes), {}};
        auto face = OpenTypeFace::open(program.bytes, 0);
        if (!face || face->units_per_em() == 0) continue;
        program.face = std::move(*face);
        return program;
    }
    return std::nullopt;
}

void embedded_widths(const cos::Document& doc, const cos::Dict& font, Metrics& m) {
    const auto descriptor = dict(doc, raw_entry(font, "FontDescriptor"));
    if (!descriptor) return;
    // The face views the program's bytes; both live in `program`, whose
    // vector buffer does not move when the struct is moved.
    const auto program = opentype_program(doc, *descriptor);
    if (!program) return;
    const OpenTypeFace& face = program->face;
    std::vector<double> widths(256, 0.0);
    for (std::uint32_t code = 0; code < 256; ++code) {
        std::optional<std::uint16_t> glyph;
        if (const auto it = m.unicode.names.find(code); it != m.unicode.names.end())
            if (const auto c = single(it->second)) glyph = face.glyph_index(*c);
        for (const std::uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
            if (glyph) break;
            glyph = face.lookup_any(base + code);
        }
        if (!glyph) {
            if (m.subset) continue; // width 0
            glyph = 0;
        }
        const auto advance = face.advance(*glyph);
        widths[code] = advance ? *advance * 1000.0 / face.units_per_em() : 0.0;
    }
    m.widths = std::move(widths);
    m.first_char = 0;
}

bool holds_indic(std::string_view text) {
    bool found = false;
    utf::for_each(text, [&](char32_t c) { found = found || (c >= 0x0900 && c <= 0x0D7F); });
    return found;
}

bool legacy_indic_font(const Metrics& m) {
    std::string_view name = m.name;
    const auto plus = name.find('+');
    if (plus == 6 && std::all_of(name.begin(), name.begin() + 6, capital)) name.remove_prefix(7);
    const std::string lower = ascii_lower(name);
    const bool legacy = contains_any(lower, {"kruti", "devlys", "chanakya", "shusha", "shivaji",
                                             "walkman", "akruti"}) ||
                        lower.starts_with("aps-") || lower.starts_with("dv-");
    if (!legacy) return false;
    for (const auto& [code, entry] : m.unicode.explicit_entries)
        if (holds_indic(entry.text)) return true;
    for (const auto& [code, text] : m.unicode.names)
        if (holds_indic(text)) return true;
    for (const BfRange& r : m.unicode.ranges)
        if (std::any_of(r.units.begin(), r.units.end(),
                        [](std::uint16_t u) { return u >= 0x0900 && u <= 0x0D7F; }))
            return true;
    return false;
}

} // namespace

std::vector<std::uint64_t> bit_set_below_64k(const std::vector<std::uint32_t>& cids) {
    std::uint32_t highest = 0;
    bool any = false;
    for (const std::uint32_t c : cids) {
        if (c >= OUTLINED_CID_LIMIT) continue;
        highest = std::max(highest, c);
        any = true;
    }
    if (!any) return {};
    std::vector<std::uint64_t> words(highest / 64 + 1, 0);
    for (const std::uint32_t c : cids)
        if (c < OUTLINED_CID_LIMIT) words[c / 64] |= std::uint64_t{1} << (c % 64);
    return words;
}

std::vector<std::uint64_t> cids_with_outlines(const cos::Document& doc, const cos::Dict& font) {
    const auto fonts = resolved(doc, font, "DescendantFonts");
    if (!fonts || !fonts->as_array() || fonts->as_array()->empty()) return {};
    const auto descendant = dict(doc, &fonts->as_array()->front());
    if (!descendant) return {};
    const auto descriptor = dict(doc, raw_entry(*descendant, "FontDescriptor"));
    if (!descriptor) return {};
    const auto program = decoded(doc, resolved(doc, *descriptor, "FontFile2"), MAX_FONT_STREAM);
    if (!program) return {};
    const auto face = OpenTypeFace::open(*program, 0);
    if (!face) return {};
    const auto head = face->table("head");
    const auto loca = face->table("loca");
    if (!head || head->size() < 54 || !loca) return {};
    const bool long_offsets = be16(*head, 50) == 1;
    if (long_offsets ? loca->size() % 4 != 0 : loca->size() % 2 != 0) return {};
    const std::size_t n = loca->size() / (long_offsets ? 4 : 2);
    const auto offset = [&](std::size_t g) -> std::uint64_t {
        return long_offsets ? be32(*loca, 4 * g) : std::uint64_t{be16(*loca, 2 * g)} * 2;
    };
    const auto outlined = [&](std::uint32_t g) { return g + 1 < n && offset(g) < offset(g + 1); };

    std::vector<std::uint32_t> cids;
    const auto map = resolved(doc, *descendant, "CIDToGIDMap");
    // A null value is a missing entry.
    if (!map || map->is_null() || map->as_name()) {
        const std::size_t count = std::min<std::size_t>(n == 0 ? 0 : n - 1, OUTLINED_CID_LIMIT);
        for (std::uint32_t cid = 0; cid < count; ++cid)
            if (outlined(cid)) cids.push_back(cid);
    } else if (map->as_stream()) {
        const auto bytes = cos::decoded(doc, *map->as_stream(), MAX_CID_TO_GID_STREAM);
        if (!bytes) return {};
        for (std::size_t k = 0; k + 1 < bytes->size() && k / 2 < OUTLINED_CID_LIMIT; k += 2)
            if (outlined(be16(*bytes, k))) cids.push_back(static_cast<std::uint32_t>(k / 2));
    } else {
        return {};
    }
    return bit_set_below_64k(cids);
}

Metrics Metrics::from_dict(const cos::Document& doc, const cos::Dict& font) {
    Metrics m = read_metrics(doc, font);
    const bool type3 = font.name("Subtype") == "Type3";

    // Name and style.
    std::optional<std::string_view> raw_name = font.name("BaseFont");
    std::optional<cos::Dict> descriptor;
    if (!raw_name && type3) {
        descriptor = dict(doc, raw_entry(font, "FontDescriptor"));
        if (descriptor) raw_name = descriptor->name("FontName");
    }
    m.name = raw_name ? utf8_lossy(*raw_name) : std::string();
    m.subset = has_subset_tag(m.name);
    {
        std::string style = ascii_lower(m.name);
        if (const auto plus = style.find('+'); plus != std::string::npos) style.erase(0, plus + 1);
        if (contains_any(style, {"bold", "black", "heavy", "semibold", "demi"})) m.bold = true;
        if (contains_any(style, {"italic", "oblique", "slanted"})) m.italic = true;
    }

    if (m.composite && m.subset) m.outlined_cids = cids_with_outlines(doc, font);

    switch (m.code_space.kind) {
    case Codes::Kind::OneByte: m.code_len = 1; break;
    case Codes::Kind::TwoByte: m.code_len = 2; break;
    case Codes::Kind::Ranges:
        m.code_len = m.code_space.ranges.empty() ? 2 : m.code_space.ranges.back().length;
        break;
    }

    Unicode record;
    if (!m.composite) read_encoding(doc, font, record);
    if (const auto to_unicode = resolved(doc, font, "ToUnicode")) {
        if (const cos::Stream* s = to_unicode->as_stream()) {
            if (auto bytes = cos::decoded(doc, *s, MAX_FONT_STREAM))
                parse_to_unicode(*bytes, record);
        } else if (const auto name = to_unicode->as_name();
                   m.composite && (name == "Identity-H" || name == "Identity-V")) {
            parse_to_unicode(base::as_span(identity_to_unicode()), record);
        }
    }
    m.unicode = std::move(record);

    if (m.standard) embedded_widths(doc, font, m);

    EncoderMap encoder;
    const auto offer = [&](std::uint32_t code, std::string_view text) {
        const auto c = single(text);
        if (c && m.shows(code, *c)) keep(encoder, *c, code);
    };
    for (const auto& [code, entry] : m.unicode.explicit_entries) offer(code, entry.text);
    for (const auto& [code, text] : m.unicode.names) offer(code, text);
    m.encoder = std::move(encoder);

    m.legacy_indic = legacy_indic_font(m);
    return m;
}

} // namespace quillery::fonts
