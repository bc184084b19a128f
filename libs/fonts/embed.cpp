#include "fonts/embed.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "base/result.hpp"
#include "fonts/face_metrics.hpp"
#include "fonts/opentype.hpp"
#include "fonts/reuse.hpp"
#include "fonts/utf.hpp"
#include "fonts/validate.hpp"

namespace quillery::fonts {
namespace {

// Entries per bfchar and cidchar block.
constexpr std::size_t BLOCK = 100;

constexpr std::string_view CMAP_TRAILER = "endcmap\n"
                                          "CMapName currentdict /CMap defineresource pop\n"
                                          "end\n"
                                          "end\n";

std::string cmap_header(std::string_view name, int type) {
    return fmt::format("/CIDInit /ProcSet findresource begin\n"
                       "12 dict begin\n"
                       "begincmap\n"
                       "/CMapName /{} def\n"
                       "/CMapType {} def\n"
                       "1 begincodespacerange\n"
                       "<0000> <FFFF>\n"
                       "endcodespacerange\n",
                       name, type);
}

// The text as UTF-16BE code units in upper-case hexadecimal. An empty text
// stands for U+200B: the ToUnicode reader (ours and others) skips empty
// destinations, and a code whose text reads back as nothing would be lost
// from extracted text without a trace.
void append_utf16_hex(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "200B";
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf::next(text, pos);
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            fmt::format_to(std::back_inserter(out), "{:04X}{:04X}", 0xD800 + (v >> 10),
                           0xDC00 + (v & 0x3FF));
        } else {
            fmt::format_to(std::back_inserter(out), "{:04X}", static_cast<std::uint32_t>(c));
        }
    }
}

std::string font_name_of(std::string_view family) {
    std::string name;
    for (const char ch : family)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            ch == '-' || ch == '_')
            name.push_back(ch);
    return name;
}

std::string free_resource_name(const cos::Dict& fonts) {
    for (std::uint64_t n = 0;; ++n) {
        std::string name = fmt::format("QLFull{}", n);
        if (!fonts.contains(name)) return name;
    }
}

} // namespace

cos::Object stream(cos::Document& doc, base::ByteVector bytes) {
    return cos::Object(doc.add(cos::Object(cos::Stream::from_raw(cos::Dict{}, std::move(bytes)))));
}

FontResult<std::string> embed(cos::Document& doc, cos::Dict& fonts, base::ByteSpan program,
                              std::string_view family) {
    QTRY_VOID(validate(program));
    const auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(face.error());
    std::vector<MappingEntry> entries;
    if (face->char_map()) {
        face->char_map()->for_each_mapping([&](std::uint32_t code, std::uint16_t glyph) {
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return true;
            std::string text;
            utf::append(text, static_cast<char32_t>(code));
            entries.push_back({std::move(text), glyph});
            return true;
        });
    }
    return embed_mapping(doc, fonts, program, family, entries);
}

FontResult<std::string> embed_mapping(cos::Document& doc, cos::Dict& fonts, base::ByteSpan program,
                                      std::string_view family,
                                      std::span<const MappingEntry> entries) {
    QTRY_VOID(validate(program));
    const auto budget = FontError("shaped font mapping exceeds its budget");
    if (entries.size() > MAX_MAPPING_ENTRIES) return std::unexpected(budget);
    for (const MappingEntry& e : entries)
        if (e.text.size() > MAX_ENTRY_TEXT) return std::unexpected(budget);

    const auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(face.error());
    const bool truetype = face->table("glyf").has_value();
    const FaceMetrics metrics = face_metrics(*face);
    const double scale = 1000.0 / metrics.units_per_em; // validate refuses 0

    std::string glyphs = cmap_header("QLGlyphs", 1), unicode = cmap_header("QLUnicode", 2);
    base::ByteVector glyph_map{0, 0};
    glyph_map.reserve(2 * (entries.size() + 1));
    std::vector<double> widths;
    widths.reserve(entries.size());
    std::map<std::uint16_t, double> glyph_widths;
    for (std::size_t first = 0; first < entries.size(); first += BLOCK) {
        const std::size_t n = std::min(BLOCK, entries.size() - first);
        fmt::format_to(std::back_inserter(glyphs), "{} begincidchar\n", n);
        fmt::format_to(std::back_inserter(unicode), "{} beginbfchar\n", n);
        for (std::size_t k = first; k < first + n; ++k) {
            const MappingEntry& e = entries[k];
            if (e.glyph >= 65536) return std::unexpected(FontError("font glyph limit"));
            const auto glyph = static_cast<std::uint16_t>(e.glyph);
            if (glyph == 0 || glyph >= metrics.glyph_count)
                return std::unexpected(FontError("font contains an unavailable shaped glyph"));
            const double width = face->advance(glyph).value_or(0) * scale;
            if (!std::isfinite(width) || width < 0 || width > MAX_EMBEDDED_ADVANCE)
                return std::unexpected(FontError("font contains an invalid advance"));
            glyph_map.push_back(static_cast<std::uint8_t>(glyph >> 8));
            glyph_map.push_back(static_cast<std::uint8_t>(glyph));
            widths.push_back(width);
            glyph_widths[glyph] = width;
            const auto code = static_cast<std::uint32_t>(k + 1);
            fmt::format_to(std::back_inserter(glyphs), "<{:04X}> {}\n", code, glyph);
            fmt::format_to(std::back_inserter(unicode), "<{:04X}> <", code);
            append_utf16_hex(unicode, e.text);
            unicode += ">\n";
        }
        glyphs += "endcidchar\n";
        unicode += "endbfchar\n";
    }
    glyphs += CMAP_TRAILER;
    unicode += CMAP_TRAILER;

    const std::string font_name = font_name_of(family);
    if (font_name.empty() || font_name.size() > MAX_FONT_NAME)
        return std::unexpected(FontError("the font family name is invalid"));

    ProgramMatch match(program);
    const base::ByteSpan glyph_data = truetype ? base::ByteSpan(glyph_map) : base::as_span(glyphs);
    if (auto name = same_resource(doc, fonts, font_name, match, glyph_data, base::as_span(unicode)))
        return *name;

    if (!metrics.bbox) return std::unexpected(FontError("font has no outline bounds"));
    const double ascent = metrics.ascent * scale, descent = metrics.descent * scale;
    cos::Dict descriptor{
        {"Type", cos::Object::name("FontDescriptor")},
        {"FontName", cos::Object::name(font_name)},
        {"FontFamily", cos::Object::string(family)},
        {"Flags", cos::Object(4)},
        {"ItalicAngle", cos::Object(metrics.italic_angle)},
        {"Ascent", cos::Object(ascent)},
        {"Descent", cos::Object(descent)},
        {"CapHeight", cos::Object(metrics.cap_height ? *metrics.cap_height * scale : ascent)},
        {"StemV", cos::Object(80)},
    };
    cos::Array bbox;
    for (const std::int16_t v : *metrics.bbox) bbox.emplace_back(v * scale);
    descriptor.set("FontBBox", std::move(bbox));

    std::optional<cos::ObjRef> program_ref = existing_program(doc, fonts, match);
    if (!program_ref) {
        cos::Dict dict{{"Length1", cos::Object(static_cast<std::int64_t>(program.size()))}};
        if (!truetype) dict.set("Subtype", cos::Object::name("OpenType"));
        dict.set("QLFullFont", cos::Object(true));
        program_ref = doc.add(cos::Object(cos::Stream::flate(std::move(dict), program)));
    }
    descriptor.set(truetype ? "FontFile2" : "FontFile3", cos::Object(*program_ref));
    const cos::ObjRef descriptor_ref = doc.add(std::move(descriptor));

    cos::Dict cid_font{
        {"Type", cos::Object::name("Font")},
        {"Subtype", cos::Object::name(truetype ? "CIDFontType2" : "CIDFontType0")},
        {"BaseFont", cos::Object::name(font_name)},
        {"CIDSystemInfo", cos::Object(cos::Dict{{"Registry", cos::Object::string("Adobe")},
                                                {"Ordering", cos::Object::string("Identity")},
                                                {"Supplement", cos::Object(0)}})},
        {"FontDescriptor", cos::Object(descriptor_ref)},
    };
    cos::Array w;
    if (truetype) {
        cid_font.set("CIDToGIDMap", stream(doc, std::move(glyph_map)));
        cos::Array run;
        run.reserve(widths.size());
        for (const double width : widths) run.emplace_back(width);
        w.emplace_back(1);
        w.emplace_back(std::move(run));
    } else {
        for (const auto& [glyph, width] : glyph_widths) {
            w.emplace_back(static_cast<std::int64_t>(glyph));
            w.emplace_back(cos::Array{cos::Object(width)});
        }
    }
    cid_font.set("W", std::move(w));
    const cos::ObjRef cid_ref = doc.add(std::move(cid_font));

    cos::Dict type0{
        {"Type", cos::Object::name("Font")},
        {"Subtype", cos::Object::name("Type0")},
        {"BaseFont", cos::Object::name(font_name)},
    };
    type0.set("Encoding",
              truetype ? cos::Object::name("Identity-H") : stream(doc, base::to_vector(glyphs)));
    type0.set("DescendantFonts", cos::Array{cos::Object(cid_ref)});
    type0.set("ToUnicode", stream(doc, base::to_vector(unicode)));
    const cos::ObjRef type0_ref = doc.add(std::move(type0));

    std::string name = free_resource_name(fonts);
    fonts.set(name, cos::Object(type0_ref));
    return name;
}

} // namespace quillery::fonts
