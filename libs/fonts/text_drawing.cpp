// Drawing laid-out script text into content streams: one subset composite
// font per face, codes standing for (text, glyph) pairs, each glyph placed with
// its own text matrix, and the row's real text as ActualText.
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/stream_filters.hpp"
#include "fonts/embed.hpp"
#include "fonts/subset.hpp"
#include "fonts/text_layout.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts::script_text {
namespace {

// A page of text draws at most 512 rows with shared fonts.
constexpr std::size_t MAX_PAGE_ROWS = 512;
// Codes are two bytes and 0 is never used.
constexpr std::size_t MAX_CODE = 65535;
// A comb has fewer cells than a row has glyphs.
constexpr std::size_t MAX_COMB_CELLS = 65534;
// Decoding the just-written program to recompress it.
constexpr std::uint64_t PROGRAM_DECODE_LIMIT = 1073741824;
// Text of the further glyphs of a cluster.
constexpr std::string_view ZERO_WIDTH_SPACE = "\u200B";

FontError error(std::string_view message) {
    return FontError(std::string(message));
}

void append(base::ByteVector& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

void open_row(base::ByteVector& out, std::string_view text) {
    std::string hex = "/Span << /ActualText <FEFF";
    utf::for_each(text, [&](char32_t c) {
        if (c > 0xFFFF) {
            hex += fmt::format("{:04X}{:04X}", 0xD800 + ((c - 0x10000) >> 10),
                               0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            hex += fmt::format("{:04X}", static_cast<unsigned>(c));
        }
    });
    hex += "> >> BDC\nBT\n";
    append(out, hex);
}

void close_row(base::ByteVector& out) {
    append(out, "ET\nEMC\n");
}

void glyph_line(base::ByteVector& out, std::string_view name, double size, double gx, double gy,
                std::uint32_t code) {
    append(out, fmt::format("/{} {} Tf 1 0 0 1 {} {} Tm <{:04X}> Tj\n", name, n(size), n(gx), n(gy),
                            code));
}

std::string_view entry_text(const Glyph& g) {
    return g.text.empty() ? ZERO_WIDTH_SPACE : std::string_view(g.text);
}

struct Messages {
    std::string_view glyph_id;
    std::string_view face_index;
    std::string_view mapping_index;
};

// Subsets every face used, then embeds and names them, in ascending face
// order; gives each face's resource name.
FontResult<std::map<std::size_t, std::string>>
write_fonts(cos::Document& doc, cos::Dict& fonts,
            const std::map<std::size_t, std::vector<MappingEntry>>& codes, const FaceSet& set,
            const Messages& m) {
    std::map<std::size_t, base::ByteVector> subsets;
    for (const auto& [face, entries] : codes) {
        std::set<std::uint16_t> ids;
        for (const MappingEntry& e : entries) {
            if (e.glyph > 0xFFFF) return std::unexpected(error(m.glyph_id));
            ids.insert(static_cast<std::uint16_t>(e.glyph));
        }
        if (face >= set.faces.size()) return std::unexpected(error(m.face_index));
        auto subset = retain_gids(set.faces[face].data, ids);
        if (!subset) return std::unexpected(subset.error());
        subsets.emplace(face, std::move(*subset));
    }
    std::map<std::size_t, std::string> names;
    for (const auto& [face, program] : subsets) {
        if (face >= set.faces.size()) return std::unexpected(error(m.face_index));
        const auto entries = codes.find(face);
        if (entries == codes.end()) return std::unexpected(error(m.mapping_index));
        auto name = embed_mapping(doc, fonts, program, set.faces[face].family, entries->second);
        if (!name) return std::unexpected(name.error());
        if (auto marked = mark_subset(doc, fonts, *name); !marked)
            return std::unexpected(marked.error());
        names.emplace(face, std::move(*name));
    }
    return names;
}

std::string tag_of(std::uint32_t number) {
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + number % 26));
        number /= 26;
    }
    return tag;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    utf::for_each(bytes, [&](char32_t c) { utf::append(out, c); });
    return out;
}

} // namespace

std::string n(double value) {
    if (!(std::fabs(value) >= 0.00005)) return "0";
    std::string s = fmt::format("{:.4f}", value);
    while (s.ends_with('0')) s.pop_back();
    if (s.ends_with('.')) s.pop_back();
    if (s == "-0") return "0";
    return s;
}

FontResult<void> mark_subset(cos::Document& doc, const cos::Dict& fonts, std::string_view name) {
    const auto font_ref = fonts.reference(name);
    if (!font_ref) return std::unexpected(error("appearance font reference"));
    auto type0 = doc.dict(cos::Object(*font_ref));
    if (!type0) return std::unexpected(error("appearance font dictionary"));
    const cos::Object* descendants = type0->get("DescendantFonts");
    const cos::Array* array = descendants ? descendants->as_array() : nullptr;
    const auto descendant_ref = array && !array->empty() ? array->front().as_ref() : std::nullopt;
    if (!descendant_ref) return std::unexpected(error("appearance descendant"));
    auto descendant = doc.dict(cos::Object(*descendant_ref));
    if (!descendant) return std::unexpected(error("appearance descendant dictionary"));
    const auto descriptor_ref = descendant->reference("FontDescriptor");
    if (!descriptor_ref) return std::unexpected(error("appearance descriptor"));
    auto descriptor = doc.dict(cos::Object(*descriptor_ref));
    if (!descriptor) return std::unexpected(error("appearance descriptor dictionary"));
    const auto program_ref = descriptor->reference("FontFile2");
    if (!program_ref) return std::unexpected(error("appearance TrueType program"));

    const std::string tag = tag_of(font_ref->num);
    const auto base = type0->name("BaseFont");
    const std::string base_text = base ? lossy_utf8(*base) : "Appearance";
    // A font the embedding reused from an earlier drawing is named already.
    if (base_text.starts_with(tag + "+")) return {};
    const std::string subset_name = tag + "+" + base_text;

    const auto program = doc.resolve(cos::Object(*program_ref));
    const cos::Stream* stream = program ? program->as_stream() : nullptr;
    if (!stream) return std::unexpected(error("appearance font program stream"));
    cos::Dict program_dict = stream->dict;
    program_dict.remove("QLFullFont");
    auto data = cos::decoded(doc, *stream, PROGRAM_DECODE_LIMIT);
    if (!data) return std::unexpected(FontError(data.error().text()));
    cos::Stream compressed = cos::Stream::flate(std::move(program_dict), *data);

    type0->set("BaseFont", cos::Object::name(subset_name));
    descendant->set("BaseFont", cos::Object::name(subset_name));
    descriptor->set("FontName", cos::Object::name(subset_name));
    doc.set(program_ref->num, program_ref->generation, cos::Object(std::move(compressed)));
    doc.set(descriptor_ref->num, descriptor_ref->generation, std::move(*descriptor));
    doc.set(descendant_ref->num, descendant_ref->generation, std::move(*descendant));
    doc.set(font_ref->num, font_ref->generation, std::move(*type0));
    return {};
}

FontResult<void> Text::draw_at(cos::Document& doc, cos::Dict& fonts, base::ByteVector& content,
                               std::optional<Comb> comb, double x, double y, double size,
                               const FaceSet& set) const {
    if (!std::isfinite(size) || !(size > 0) || !std::isfinite(x) || !std::isfinite(y))
        return std::unexpected(error("invalid appearance geometry"));
    if (comb && (!std::isfinite(comb->cell_width) || !(comb->cell_width > 0) ||
                 comb->cells > MAX_COMB_CELLS))
        return std::unexpected(error("invalid comb geometry"));

    // Codes: entry k of a face is code k + 1.
    std::map<std::size_t, std::vector<MappingEntry>> codes;
    std::vector<std::uint32_t> code_of;
    code_of.reserve(glyphs.size());
    for (const Glyph& g : glyphs) {
        auto& entries = codes[g.face];
        const std::string_view text = entry_text(g);
        std::size_t k = 0;
        while (k < entries.size() && !(entries[k].glyph == g.id && entries[k].text == text)) ++k;
        if (k == entries.size()) entries.push_back(MappingEntry{std::string(text), g.id});
        if (k + 1 > MAX_CODE) return std::unexpected(error("appearance CID budget"));
        code_of.push_back(static_cast<std::uint32_t>(k + 1));
    }
    auto names =
        write_fonts(doc, fonts, codes, set,
                    {"appearance glyph ID", "appearance face index", "appearance mapping index"});
    if (!names) return std::unexpected(names.error());

    // Comb cells: each cluster centred in as many cells as it has characters.
    std::vector<std::optional<double>> positions;
    if (comb && !clusters.empty()) {
        std::size_t total = 0;
        for (const Cluster& c : clusters) total += c.chars;
        std::size_t cell = rtl && total <= comb->cells ? comb->cells - total : 0;
        for (const Cluster& c : clusters) {
            const double at =
                static_cast<double>(cell) * comb->cell_width +
                (static_cast<double>(c.chars) * comb->cell_width - c.width * size) / 2;
            positions.push_back(cell < comb->cells ? std::optional(at) : std::nullopt);
            cell = cell > SIZE_MAX - c.chars ? SIZE_MAX : cell + c.chars;
        }
    }

    open_row(content, text);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        double gx = g.x * size + x;
        if (comb) {
            if (g.cluster >= clusters.size())
                return std::unexpected(error("appearance cluster index"));
            if (g.cluster >= positions.size()) return std::unexpected(error("comb cluster index"));
            if (!positions[g.cluster]) continue;
            gx = (g.x - clusters[g.cluster].x) * size + *positions[g.cluster] + x;
        }
        const double gy = g.y * size + y;
        const auto name = names->find(g.face);
        if (name == names->end()) return std::unexpected(error("appearance resource index"));
        glyph_line(content, name->second, size, gx, gy, code_of[i]);
    }
    close_row(content);
    return {};
}

FontResult<void> Text::draw_rows(cos::Document& doc, cos::Dict& fonts, base::ByteVector& content,
                                 std::span<const Row> rows, const FaceSet& set) {
    std::size_t total = 0;
    for (const Row& r : rows) total += r.text ? r.text->glyphs.size() : 0;
    if (rows.size() > MAX_PAGE_ROWS || total > MAX_ROW_GLYPHS)
        return std::unexpected(error("text page exceeds its row or glyph budget"));
    for (const Row& r : rows)
        if (!r.text || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.size) ||
            !(r.size > 0))
            return std::unexpected(error("invalid text page geometry"));

    struct Key {
        std::size_t face;
        std::uint32_t glyph;
        std::string text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.text) ^ (k.face * 0x9E3779B97F4A7C15ull) ^
                   (std::size_t{k.glyph} << 20);
        }
    };
    std::unordered_map<Key, std::uint32_t, KeyHash> code_of;
    std::map<std::size_t, std::vector<MappingEntry>> codes;
    for (const Row& r : rows) {
        for (const Glyph& g : r.text->glyphs) {
            Key key{g.face, g.id, std::string(entry_text(g))};
            if (code_of.contains(key)) continue;
            auto& entries = codes[g.face];
            if (entries.size() + 1 > MAX_CODE)
                return std::unexpected(error("text page CID budget"));
            entries.push_back(MappingEntry{key.text, g.id});
            code_of.emplace(std::move(key), static_cast<std::uint32_t>(entries.size()));
        }
    }
    auto names =
        write_fonts(doc, fonts, codes, set,
                    {"text page glyph ID", "text page face index", "text page mapping index"});
    if (!names) return std::unexpected(names.error());

    for (const Row& r : rows) {
        open_row(content, r.text->text);
        for (const Glyph& g : r.text->glyphs) {
            const auto code = code_of.find(Key{g.face, g.id, std::string(entry_text(g))});
            if (code == code_of.end()) return std::unexpected(error("text page CID index"));
            const auto name = names->find(g.face);
            if (name == names->end()) return std::unexpected(error("text page resource index"));
            glyph_line(content, name->second, r.size, g.x * r.size + r.x, r.size * g.y + r.y,
                       code->second);
        }
        close_row(content);
    }
    return {};
}

} // namespace quillery::fonts::script_text
