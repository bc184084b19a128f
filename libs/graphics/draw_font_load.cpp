// Loading simple and composite outline fonts: the program (embedded, else
// from the font resolver), the glyph of each code, widths and vertical metrics.
#include <algorithm>
#include <cmath>

#include "cos/stream_filters.hpp"
#include "fonts/encoding_cmap.hpp"
#include "fonts/encodings.hpp"
#include "fonts/utf.hpp"
#include "graphics/draw_font_data.hpp"
#include "graphics/draw_font_encoding.hpp"
#include "graphics/objects.hpp"
#include "graphics/predefined_cmaps.hpp"

namespace quillery::graphics {
namespace {

// Font descriptor flags.
constexpr std::uint32_t FLAG_FIXED_PITCH = 1u << 0;
constexpr std::uint32_t FLAG_SERIF = 1u << 1;
constexpr std::uint32_t FLAG_SYMBOLIC = 1u << 2;
constexpr std::uint32_t FLAG_NONSYMBOLIC = 1u << 5;

std::uint32_t descriptor_flags(const cos::Document& doc, const std::optional<cos::Dict>& d) {
    if (!d) return 0;
    const auto f = number(doc, *d, "Flags");
    if (!f || !(*f >= 0) || *f > 4294967295.0) return 0;
    return static_cast<std::uint32_t>(*f);
}

std::optional<cos::Dict> dict_entry(const cos::Document& doc, const cos::Dict& d,
                                    std::string_view key) {
    const Resolved value = entry(doc, d, key);
    if (!value) return std::nullopt;
    if (const cos::Dict* dict = value->dict_or_stream_dict()) return *dict;
    return std::nullopt;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string without_subset_tag(std::string_view name) {
    if (name.size() >= 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name.remove_prefix(7);
    return std::string(name);
}

// The symbolic lookups of a TrueType program: the (3, 0) map at the code and
// in the 0xF000, 0xF100 and 0xF200 ranges, then the (1, 0) map, then the
// (3, 1) map at the code itself.
std::optional<std::uint32_t> symbolic_glyph(const FontFace& face, std::uint8_t code) {
    if (face.has_char_map(3, 0)) {
        for (const std::uint32_t high : {0u, 0xF000u, 0xF100u, 0xF200u})
            if (const auto g = face.glyph_in_map(3, 0, high + code)) return g;
    }
    if (const auto g = face.glyph_in_map(1, 0, code)) return g;
    if (const auto g = face.glyph_in_map(3, 1, code)) return g;
    return std::nullopt;
}

// The glyph of a name: the program's glyph names, else its Unicode map, else
// (a TrueType substitute) its Mac OS Roman map.
std::optional<std::uint32_t> glyph_of_name(const FontFace& face, const std::string& name) {
    if (const auto g = face.glyph_by_name(name)) return g;
    if (const auto c = glyph_name_char(name))
        if (const auto g = face.glyph_by_unicode(*c)) return g;
    if (const auto mac = mac_roman_code(name))
        if (const auto g = face.glyph_in_map(1, 0, *mac)) return g;
    return std::nullopt;
}

// The glyph of one code of a simple font whose program looks glyphs up by
// name (Type 1, CFF, and any substitute face). A code without a name takes
// the program's own encoding, else its character maps at the code (an
// OpenType program), else its StandardEncoding name.
std::uint32_t named_glyph(const FontFace& face, const SimpleEncoding& encoding,
                          std::optional<BaseEncoding> implicit, std::uint8_t code) {
    const std::string name = encoding.name(code, implicit);
    if (!name.empty()) return glyph_of_name(face, name).value_or(0);
    if (const auto g = face.glyph_by_builtin_code(code)) return *g;
    if (const auto g = symbolic_glyph(face, code)) return *g;
    const std::string standard(base_encoding_name(BaseEncoding::Standard, code));
    if (!standard.empty()) return glyph_of_name(face, standard).value_or(0);
    return 0;
}

// The glyph of one code of a simple font with a TrueType program.
std::uint32_t truetype_glyph(const FontFace& face, const SimpleEncoding& encoding,
                             std::uint32_t flags, std::uint8_t code) {
    if (face.char_maps().empty()) return code < face.glyph_count() ? code : 0;
    const bool symbolic = (flags & FLAG_SYMBOLIC) != 0;
    const bool by_name = encoding.named_table || (flags & FLAG_NONSYMBOLIC) != 0 ||
                         (!symbolic && encoding.has_entry);
    if (by_name) {
        const std::string name = encoding.name(code, BaseEncoding::Standard);
        if (!name.empty()) {
            const bool unicode_map = face.has_char_map(3, 1) || face.has_char_map(0, 3) ||
                                     face.has_char_map(0, 4) || face.has_char_map(3, 10);
            if (unicode_map) {
                if (const auto c = glyph_name_char(name))
                    if (const auto g = face.glyph_by_unicode(*c)) return *g;
            } else if (face.has_char_map(1, 0)) {
                if (const auto mac = mac_roman_code(name))
                    if (const auto g = face.glyph_in_map(1, 0, *mac)) return *g;
            }
            if (const auto g = face.glyph_by_name(name)) return *g;
        }
        if (const auto g = symbolic_glyph(face, code)) return *g;
        return 0;
    }
    if (const auto g = symbolic_glyph(face, code)) return *g;
    // A symbolic font that names its glyphs in Differences.
    if (const std::string& name = encoding.differences[code]; !name.empty()) {
        if (const auto g = face.glyph_by_name(name)) return *g;
        if (const auto c = glyph_name_char(name))
            if (const auto g = face.glyph_by_unicode(*c)) return *g;
    }
    return 0;
}

// W2 of a descendant font, in glyph units; individual entries override ranges.
void read_w2(const cos::Document& doc, const cos::Array& w2, DrawFont::Data& data) {
    const auto num = [&](const cos::Object& o) -> std::optional<double> {
        const Resolved r = resolved(doc, o);
        return r->as_f64();
    };
    std::size_t i = 0;
    std::size_t entries = 0;
    while (i < w2.size() && entries < fonts::MAX_CID_WIDTH_RANGES) {
        const auto first = num(w2[i]);
        if (!first || !(*first >= 0) || *first > 4294967295.0) break;
        const auto c = static_cast<std::uint32_t>(*first);
        if (i + 1 >= w2.size()) break;
        const Resolved next = resolved(doc, w2[i + 1]);
        if (const cos::Array* list = next->as_array()) {
            for (std::size_t k = 0; k + 2 < list->size(); k += 3) {
                const auto w1 = num((*list)[k]);
                const auto vx = num((*list)[k + 1]);
                const auto vy = num((*list)[k + 2]);
                const std::uint64_t cid = std::uint64_t{c} + k / 3;
                if (cid > UINT32_MAX) break;
                if (w1 && vx && vy)
                    data.w2[static_cast<std::uint32_t>(cid)] = W2Metrics{*w1, *vx, *vy};
                ++entries;
            }
            i += 2;
        } else {
            const auto last = next->as_f64();
            if (!last || i + 4 >= w2.size()) break;
            const auto w1 = num(w2[i + 2]);
            const auto vx = num(w2[i + 3]);
            const auto vy = num(w2[i + 4]);
            if (w1 && vx && vy && *last >= *first) {
                const double top = std::min(*last, 4294967295.0);
                data.w2_ranges.entries.push_back(
                    {c, static_cast<std::uint32_t>(top), W2Metrics{*w1, *vx, *vy}});
            }
            ++entries;
            i += 5;
        }
    }
    data.w2_ranges.rebuild();
}

void set_code_space(fonts::Metrics& m, fonts::EncodingCMap cmap) {
    fonts::sort_by_length(cmap.codespace);
    if (!cmap.codespace.empty()) {
        m.code_space = fonts::Codes{fonts::Codes::Kind::Ranges, std::move(cmap.codespace)};
        m.code_len = m.code_space.ranges.back().length;
    } else {
        m.code_space = fonts::Codes{fonts::Codes::Kind::TwoByte, {}};
        m.code_len = 2;
    }
    m.cid_ranges.entries = std::move(cmap.cids);
    m.cid_ranges.rebuild();
}

// The Encoding CMap of a composite font through the CMap resolver; false for
// vertical means horizontal (also for an Encoding that cannot be read).
bool read_composite_encoding(const LoadContext& ctx, const cos::Dict& font, fonts::Metrics& m) {
    const Resolved encoding = entry(ctx.doc, font, "Encoding");
    if (!encoding) return false;
    if (const auto name = encoding->as_name()) {
        const auto cmap = predefined_draw_cmap(*name, ctx.cmap_resolver);
        if (!cmap) return false;
        set_code_space(m, cmap->cmap);
        return cmap->vertical;
    }
    const cos::Stream* stream = encoding->as_stream();
    if (!stream) return false;
    const auto bytes = cos::decoded(ctx.doc, *stream, fonts::MAX_FONT_STREAM);
    if (!bytes) return false;
    DrawCMap cmap = read_draw_cmap(*bytes, ctx.cmap_resolver);
    if (const Resolved use = entry(ctx.doc, stream->dict, "UseCMap"); use && use->as_name()) {
        if (const auto parent = predefined_draw_cmap(*use->as_name(), ctx.cmap_resolver))
            add_parent_cmap(cmap.cmap, parent->cmap);
    }
    if (const Resolved mode = entry(ctx.doc, stream->dict, "WMode"); mode && mode->as_int())
        cmap.vertical = *mode->as_int() == 1;
    set_code_space(m, std::move(cmap.cmap));
    return cmap.vertical;
}

// The advance of a glyph in text space at size 1; a code without a glyph has none.
double program_advance(const FontFace& face, std::uint32_t glyph) {
    if (glyph == 0) return 0;
    return face.advance(glyph).value_or(0.0) / 1000.0;
}

std::shared_ptr<DrawFont> new_font() {
    return std::make_shared<DrawFont>();
}

} // namespace

GraphicsResult<SharedFace> FaceCache::open(const FontProgramData& data) {
    const Key key{data.bytes.data(), data.bytes.size(), data.face_index};
    {
        std::lock_guard lock(mutex_);
        if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    }
    auto face = FontFace::open(data);
    if (!face) return face;
    std::lock_guard lock(mutex_);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    if (faces_.size() < MAX_SHARED_FACES) faces_.emplace(key, *face);
    return face;
}

std::optional<SharedFace> embedded_face(const cos::Document& doc, const cos::Dict& descriptor) {
    for (const std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
        const Resolved program = entry(doc, descriptor, key);
        if (!program || !program->as_stream()) continue;
        auto bytes = cos::decoded(doc, *program->as_stream(), fonts::MAX_FONT_STREAM);
        if (!bytes || bytes->empty()) continue;
        auto face = FontFace::open(FontProgramData::shared(base::share(std::move(*bytes))));
        if (face) return std::move(*face);
    }
    return std::nullopt;
}

FontQuery query_for(const cos::Document& doc, const cos::Dict& font,
                    const std::optional<cos::Dict>& descriptor, const fonts::Metrics& metrics,
                    bool composite) {
    FontQuery q;
    const std::string name = without_subset_tag(metrics.name);
    if (!composite) {
        if (const auto match = fonts::Std14::recognise(name); match && !match->approximate)
            return FontQuery::standard_font(match->font);
    }
    q.kind = FontQuery::Kind::Fallback;
    q.name = name;
    const std::uint32_t flags = descriptor_flags(doc, descriptor);
    const std::string lower = ascii_lower(name);
    const auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
    q.fixed_pitch = (flags & FLAG_FIXED_PITCH) != 0 || has("courier") || has("mono");
    q.serif =
        (flags & FLAG_SERIF) != 0 || has("times") || has("roman") || (has("serif") && !has("sans"));
    q.symbolic = (flags & FLAG_SYMBOLIC) != 0;
    q.bold = metrics.bold;
    q.italic = metrics.italic;
    q.weight = q.bold ? 700 : 400;
    if (descriptor)
        if (const auto w = number(doc, *descriptor, "FontWeight"); w && std::isfinite(*w) && *w > 0)
            q.weight = *w;
    if (composite) {
        const Resolved fonts_entry = entry(doc, font, "DescendantFonts");
        if (fonts_entry && fonts_entry->as_array() && !fonts_entry->as_array()->empty()) {
            const Resolved d = resolved(doc, fonts_entry->as_array()->front());
            if (const cos::Dict* descendant = d->as_dict()) {
                if (const auto info = dict_entry(doc, *descendant, "CIDSystemInfo")) {
                    const Resolved registry = entry(doc, *info, "Registry");
                    const Resolved ordering = entry(doc, *info, "Ordering");
                    if (registry && ordering && registry->as_string() && ordering->as_string())
                        q.collection = CidCollection{registry->as_string()->content,
                                                     ordering->as_string()->content};
                }
            }
        }
    }
    return q;
}

GraphicsResult<SharedFace> resolved_face(const LoadContext& ctx, const FontQuery& query) {
    const auto data = ctx.font_resolver(query);
    if (!data) return fail("No font program is available for the font \"" + query.name + "\"");
    if (ctx.faces) return ctx.faces->open(*data);
    return FontFace::open(*data);
}

GraphicsResult<SharedDrawFont> DrawFontBuilder::simple(const LoadContext& ctx,
                                                       const cos::Dict& font, FontKind kind) {
    auto out = new_font();
    out->kind_ = kind;
    out->metrics_ = fonts::Metrics::from_dict(ctx.doc, font);
    auto data = std::make_unique<DrawFont::Data>();

    const auto descriptor = dict_entry(ctx.doc, font, "FontDescriptor");
    std::optional<SharedFace> face;
    if (descriptor) face = embedded_face(ctx.doc, *descriptor);
    if (!face) {
        const FontQuery query = query_for(ctx.doc, font, descriptor, out->metrics_, false);
        auto found = resolved_face(ctx, query);
        if (!found) return std::unexpected(found.error());
        face = std::move(*found);
        out->substituted_ = true;
    }
    data->face = *face;
    out->identity_ = (*face)->identity();

    const SimpleEncoding encoding = read_simple_encoding(ctx.doc, font);
    const std::uint32_t flags = descriptor_flags(ctx.doc, descriptor);
    const bool truetype_program = (*face)->format() == FontFace::Format::TrueType;
    // Without a named base, an embedded program uses its own encoding, and so
    // do the symbol fonts; other substitutes use StandardEncoding.
    std::optional<BaseEncoding> implicit;
    if (out->substituted_ && (flags & FLAG_SYMBOLIC) == 0) {
        const auto match = fonts::Std14::recognise(without_subset_tag(out->metrics_.name));
        const bool symbol_font = match && (match->font == fonts::Std14::Symbol ||
                                           match->font == fonts::Std14::ZapfDingbats);
        if (!symbol_font) implicit = BaseEncoding::Standard;
    }
    for (unsigned code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        data->glyphs[code] = truetype_program ? truetype_glyph(**face, encoding, flags, c)
                                              : named_glyph(**face, encoding, implicit, c);
    }

    const Resolved widths = entry(ctx.doc, font, "Widths");
    data->program_widths = !widths || !widths->as_array();
    if (data->program_widths)
        for (unsigned code = 0; code < 256; ++code)
            data->advances[code] = program_advance(**face, data->glyphs[code]);

    out->data_ = std::move(data);
    return out;
}

GraphicsResult<SharedDrawFont> DrawFontBuilder::composite(const LoadContext& ctx,
                                                          const cos::Dict& font) {
    auto out = new_font();
    out->kind_ = FontKind::Type0;
    out->metrics_ = fonts::Metrics::from_dict(ctx.doc, font);
    auto data = std::make_unique<DrawFont::Data>();
    out->vertical_ = read_composite_encoding(ctx, font, out->metrics_);

    std::optional<cos::Dict> descendant;
    if (const Resolved list = entry(ctx.doc, font, "DescendantFonts");
        list && list->as_array() && !list->as_array()->empty()) {
        const Resolved first = resolved(ctx.doc, list->as_array()->front());
        if (const cos::Dict* d = first->as_dict()) descendant = *d;
    }
    if (!descendant) return fail("The composite font has no descendant font");
    const auto descriptor = dict_entry(ctx.doc, *descendant, "FontDescriptor");

    std::optional<SharedFace> face;
    if (descriptor) face = embedded_face(ctx.doc, *descriptor);
    if (!face) {
        const FontQuery query = query_for(ctx.doc, font, descriptor, out->metrics_, true);
        auto found = resolved_face(ctx, query);
        if (!found) return std::unexpected(found.error());
        face = std::move(*found);
        out->substituted_ = true;
    }
    data->face = *face;
    out->identity_ = (*face)->identity();

    if (out->substituted_) {
        data->cid_mapping = DrawFont::Data::CidMapping::Unicode;
    } else if ((*face)->format() == FontFace::Format::TrueType) {
        const Resolved map = entry(ctx.doc, *descendant, "CIDToGIDMap");
        if (map && map->as_stream()) {
            if (const auto bytes =
                    cos::decoded(ctx.doc, *map->as_stream(), fonts::MAX_CID_TO_GID_STREAM)) {
                data->cid_mapping = DrawFont::Data::CidMapping::Table;
                data->cid_to_gid.reserve(bytes->size() / 2);
                for (std::size_t k = 0; k + 1 < bytes->size(); k += 2)
                    data->cid_to_gid.push_back(std::uint32_t((*bytes)[k]) << 8 | (*bytes)[k + 1]);
            }
        }
    } else if (auto table = (*face)->cid_to_glyph_table(); !table.empty()) {
        data->cid_mapping = DrawFont::Data::CidMapping::Table;
        data->cid_to_gid = std::move(table);
    }

    if (const auto dw2 = number_array(ctx.doc, *descendant, "DW2"); dw2 && dw2->size() == 2) {
        data->dw2_vy = (*dw2)[0];
        data->dw2_w1 = (*dw2)[1];
    }
    if (const Resolved w2 = entry(ctx.doc, *descendant, "W2"); w2 && w2->as_array())
        read_w2(ctx.doc, *w2->as_array(), *data);

    out->data_ = std::move(data);
    return out;
}

GraphicsResult<SharedDrawFont> DrawFontBuilder::standard(const LoadContext& ctx,
                                                         fonts::Std14 font) {
    auto out = new_font();
    out->kind_ = FontKind::Type1;
    out->metrics_ = fonts::Metrics::fallback();
    out->metrics_.standard = font;
    out->metrics_.name = std::string(font.base_font());
    // The text of each code: StandardEncoding's characters for the Latin
    // fonts; none for the symbol fonts, whose codes are no Latin text.
    auto& names = out->metrics_.unicode.names;
    names.clear();
    out->metrics_.encoder.clear();
    if (font != fonts::Std14::Symbol && font != fonts::Std14::ZapfDingbats) {
        for (std::uint32_t code = 0; code < 256; ++code) {
            const char32_t c = fonts::encodings::STANDARD[code];
            if (c == 0) continue;
            fonts::utf::append(names[code], c);
            fonts::keep(out->metrics_.encoder, c, code);
        }
    }
    auto face = resolved_face(ctx, FontQuery::standard_font(font));
    if (!face) return std::unexpected(face.error());
    out->substituted_ = true;
    auto data = std::make_unique<DrawFont::Data>();
    data->face = *face;
    out->identity_ = (*face)->identity();
    // The program's own encoding: StandardEncoding for the Latin fonts.
    const SimpleEncoding none;
    for (unsigned code = 0; code < 256; ++code)
        data->glyphs[code] =
            named_glyph(**face, none, std::nullopt, static_cast<std::uint8_t>(code));
    data->program_widths = true;
    for (unsigned code = 0; code < 256; ++code)
        data->advances[code] = program_advance(**face, data->glyphs[code]);
    out->data_ = std::move(data);
    return out;
}

} // namespace quillery::graphics
