// Reading a font dictionary's widths, descriptor values and Encoding CMap.
#include <algorithm>
#include <cmath>

#include "fonts/encoding_cmap.hpp"
#include "cos/stream_filters.hpp"
#include "fonts/pdf.hpp"
#include "fonts/pdf_detail.hpp"

namespace quillery::fonts {

namespace detail {

const cos::Object* raw_entry(const cos::Dict& d, std::string_view key) {
    const auto pos = d.position(key);
    return pos ? &d.entries()[*pos].second : nullptr;
}

cos::SharedObject resolved(const cos::Document& doc, const cos::Object* object) {
    return object ? doc.resolve(*object) : nullptr;
}

cos::SharedObject resolved(const cos::Document& doc, const cos::Dict& d, std::string_view key) {
    return resolved(doc, raw_entry(d, key));
}

const cos::Object& direct(const cos::Document& doc, const cos::Object& object,
                          cos::SharedObject& holder) {
    if (object.type() != cos::Object::Type::Reference) return object;
    holder = doc.resolve(object);
    return *holder;
}

std::optional<double> number_in(const cos::SharedObject& object) {
    return object ? object->as_f64() : std::nullopt;
}

std::uint32_t clamp_u32(double v) {
    if (!(v > 0)) return 0; // NaN too
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    utf::for_each(bytes, [&](char32_t c) { utf::append(out, c); });
    return out;
}

} // namespace detail

using namespace detail;

void keep(EncoderMap& map, char32_t c, std::uint32_t code) {
    auto [it, inserted] = map.emplace(c, code);
    if (!inserted && code < it->second) it->second = code;
}

std::optional<cos::Dict> dict(const cos::Document& doc, const cos::Object* object) {
    if (!object) return std::nullopt;
    return doc.dict(*object);
}

std::vector<double> nums(const cos::Document& doc, const cos::Object* object) {
    std::vector<double> out;
    const auto array_object = resolved(doc, object);
    if (!array_object) return out;
    const cos::Array* array = array_object->as_array();
    if (!array) return out;
    out.reserve(array->size());
    for (const cos::Object& element : *array) {
        cos::SharedObject holder;
        out.push_back(direct(doc, element, holder).as_f64().value_or(0.0));
    }
    return out;
}

Metrics Metrics::fallback() {
    Metrics m;
    m.standard = Std14::Helvetica;
    m.name = "Helvetica";
    for (std::uint32_t code = 32; code <= 126; ++code) {
        m.unicode.names.emplace(code, std::string(1, static_cast<char>(code)));
        m.encoder.emplace(static_cast<char32_t>(code), code);
    }
    return m;
}

namespace {

// The W array of a descendant font.
void read_w(const cos::Document& doc, const cos::Array& w, Metrics& m) {
    cos::SharedObject held[3];
    const auto at = [&](std::size_t i, cos::SharedObject& holder) -> const cos::Object* {
        return i < w.size() ? &direct(doc, w[i], holder) : nullptr;
    };
    const auto number_at = [&](std::size_t i, cos::SharedObject& holder) -> std::optional<double> {
        const cos::Object* o = at(i, holder);
        return o ? o->as_f64() : std::nullopt;
    };
    std::size_t i = 0;
    while (i < w.size()) {
        const auto first = number_at(i, held[0]);
        if (!first) break;
        const std::uint32_t c = clamp_u32(*first);
        const cos::Object* next = at(i + 1, held[1]);
        if (next && next->as_array()) {
            const cos::Array& list = *next->as_array();
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (std::uint64_t(c) + k > UINT32_MAX || k >= (std::uint64_t{1} << 32)) break;
                cos::SharedObject holder;
                if (const auto width = direct(doc, list[k], holder).as_f64())
                    m.cid_widths[static_cast<std::uint32_t>(c + k)] = *width;
            }
            i += 2;
        } else if (const auto last = next ? next->as_f64() : std::nullopt) {
            if (const auto width = number_at(i + 2, held[2]);
                width && m.cid_width_ranges.entries.size() < MAX_CID_WIDTH_RANGES)
                m.cid_width_ranges.entries.push_back({c, clamp_u32(*last), *width});
            i += 3;
        } else {
            i += 3;
        }
    }
    m.cid_width_ranges.rebuild();
}

// The collection named by a CIDSystemInfo dictionary ("Adobe-Japan1").
std::string collection_of(const cos::Document& doc, const cos::Dict& descendant) {
    const auto info = dict(doc, raw_entry(descendant, "CIDSystemInfo"));
    if (!info) return {};
    const auto registry = resolved(doc, *info, "Registry");
    const auto ordering = resolved(doc, *info, "Ordering");
    if (!registry || !ordering || !registry->as_string() || !ordering->as_string()) return {};
    return registry->as_string()->content + "-" + ordering->as_string()->content;
}

void read_composite(const cos::Document& doc, const cos::Dict& font, Metrics& m,
                    std::optional<cos::Dict>& descriptor) {
    m.composite = true;
    m.missing_width = 1000;
    m.code_space = Codes{Codes::Kind::TwoByte, {}};
    std::string cmap_collection;
    if (const auto encoding = resolved(doc, font, "Encoding")) {
        if (const cos::Stream* s = encoding->as_stream()) {
            if (auto bytes = cos::decoded(doc, *s, MAX_FONT_STREAM)) parse_cmap(*bytes, m);
        } else if (const auto name = encoding->as_name();
                   name && *name != "Identity-H" && *name != "Identity-V") {
            // A predefined CMap: its code space and CIDs, as if embedded.
            if (const auto cmap = predefined_cmap(*name)) {
                EncodingCMap copy = *cmap;
                sort_by_length(copy.codespace);
                if (!copy.codespace.empty())
                    m.code_space = Codes{Codes::Kind::Ranges, std::move(copy.codespace)};
                m.cid_ranges.entries = std::move(copy.cids);
                m.cid_ranges.rebuild();
                cmap_collection = cmap->collection;
            }
        }
    }

    std::optional<cos::Dict> descendant;
    if (const auto fonts = resolved(doc, font, "DescendantFonts")) {
        if (const cos::Array* list = fonts->as_array(); list && !list->empty())
            descendant = dict(doc, &list->front());
    }
    if (!descendant) return;
    if (const auto dw = number_in(resolved(doc, *descendant, "DW"))) {
        m.missing_width = *dw;
        m.has_dw = true;
    }
    if (const auto w = resolved(doc, *descendant, "W"); w && w->as_array())
        read_w(doc, *w->as_array(), m);
    descriptor = dict(doc, raw_entry(*descendant, "FontDescriptor"));

    std::string collection = collection_of(doc, *descendant);
    auto text = collection.empty() ? nullptr : collection_text(collection);
    if (!text && !cmap_collection.empty()) text = collection_text(cmap_collection);
    m.collection_text = std::move(text);
}

void read_simple(const cos::Document& doc, const cos::Dict& font, std::string_view subtype,
                 Metrics& m, std::optional<cos::Dict>& descriptor) {
    if (const auto first = number_in(resolved(doc, font, "FirstChar")))
        m.first_char = clamp_u32(*first);
    m.widths = nums(doc, raw_entry(font, "Widths"));
    descriptor = dict(doc, raw_entry(font, "FontDescriptor"));
    m.missing_width = 0;
    if (descriptor)
        m.missing_width = number_in(resolved(doc, *descriptor, "MissingWidth")).value_or(0.0);
    if (subtype == "Type3") {
        const auto matrix = nums(doc, raw_entry(font, "FontMatrix"));
        if (matrix.size() == 6) {
            m.scale = matrix[0];
            const auto bbox = nums(doc, raw_entry(font, "FontBBox"));
            if (bbox.size() == 4 && matrix[3] != 0) {
                m.ascent = std::max(matrix[3] * bbox[3], 0.5);
                m.descent = std::min(matrix[3] * bbox[1], -0.1);
            }
        }
    } else if (m.widths.empty()) {
        const auto base = font.name("BaseFont");
        const auto match = Std14::recognise(utf8_lossy(base.value_or("")));
        m.standard = match ? match->font : Std14(Std14::Helvetica);
    }
}

} // namespace

Metrics Metrics::read_metrics(const cos::Document& doc, const cos::Dict& font) {
    Metrics m = fallback();
    m.standard.reset();
    const std::string subtype(font.name("Subtype").value_or("Type1"));
    std::optional<cos::Dict> descriptor;
    if (subtype == "Type0")
        read_composite(doc, font, m, descriptor);
    else
        read_simple(doc, font, subtype, m, descriptor);
    if (!descriptor) return m;

    const cos::Dict& d = *descriptor;
    std::uint32_t flags = 0;
    if (const auto f = number_in(resolved(doc, d, "Flags"))) {
        const double cut = std::trunc(*f);
        if (cut >= 0 && cut <= 4294967295.0) flags = static_cast<std::uint32_t>(cut);
    }
    const auto angle = number_in(resolved(doc, d, "ItalicAngle"));
    if ((angle && std::abs(*angle) > 0.1) || (flags & 0x40)) m.italic = true;
    const auto weight = number_in(resolved(doc, d, "FontWeight"));
    if ((weight && *weight >= 600) || (flags & 0x40000)) m.bold = true;

    const bool type3 = subtype == "Type3";
    const auto ascent = number_in(resolved(doc, d, "Ascent"));
    if (ascent || !type3) {
        const double a = ascent.value_or(0.0) / 1000;
        m.ascent = a > 0.3 ? std::min(a, 1.5) : 0.9;
    }
    const auto descent = number_in(resolved(doc, d, "Descent"));
    if (descent || !type3) {
        const double v = descent.value_or(0.0) / 1000;
        m.descent = v < -0.05 ? std::max(v, -0.6) : -0.25;
    }
    return m;
}

} // namespace quillery::fonts
