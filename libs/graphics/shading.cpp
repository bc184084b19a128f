#include "graphics/shading.hpp"
#include "cos/stream_filters.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::graphics {

namespace {

std::optional<std::int64_t> integer(const cos::Document& doc, const cos::Dict& d,
                                    std::string_view key) {
    Resolved v = entry(doc, d, key);
    return v ? v->as_int() : std::nullopt;
}

} // namespace

SharedColorSpace cached_color_space(const cos::Document& doc, const cos::Object& raw,
                                    ObjectCache* cache) {
    auto build = [&]() -> SharedColorSpace {
        auto space = parse_color_space(doc, raw);
        return space ? *space : nullptr;
    };
    if (!cache) return build();
    return cache->get_or_build<ColorSpace>(object_id(doc, raw), build);
}

GraphicsResult<SharedShading> parse_shading(const cos::Document& doc, const cos::Object& value,
                                            const ObjectId& identity, ObjectCache* cache) {
    const cos::Dict* d = value.dict_or_stream_dict();
    if (!d) return fail("the shading is not a dictionary");
    auto out = std::make_shared<Shading>();
    out->identity = identity;
    const auto type = integer(doc, *d, "ShadingType");
    if (!type || *type < 1 || *type > 7) return fail("the shading has no valid ShadingType");
    out->type = static_cast<ShadingType>(*type);

    const cos::Object* cs = d->get("ColorSpace");
    if (!cs) return fail("the shading has no ColorSpace");
    out->color_space = cached_color_space(doc, *cs, cache);
    if (!out->color_space) return fail("the shading's ColorSpace cannot be used");
    if (out->color_space->kind() == ColorSpaceKind::Pattern)
        return fail("a shading cannot paint in a Pattern space");

    if (const auto bg = number_array(doc, *d, "Background"))
        for (double v : *bg) out->background.push_back(static_cast<float>(v));
    if (const auto bb = number_array(doc, *d, "BBox"); bb && bb->size() == 4)
        out->bbox = Rect{std::min((*bb)[0], (*bb)[2]), std::min((*bb)[1], (*bb)[3]),
                         std::max((*bb)[0], (*bb)[2]), std::max((*bb)[1], (*bb)[3])};
    if (Resolved aa = entry(doc, *d, "AntiAlias")) out->anti_alias = aa->as_bool().value_or(false);

    if (Resolved f = entry(doc, *d, "Function")) {
        if (const cos::Array* a = f->as_array()) {
            for (const cos::Object& element : *a) {
                auto fn = parse_function(doc, element);
                if (!fn) return std::unexpected(fn.error());
                out->functions.push_back(*fn);
            }
        } else {
            auto fn = parse_function(doc, *d->get("Function"));
            if (!fn) return std::unexpected(fn.error());
            out->functions.push_back(*fn);
        }
    }
    const bool needs_function = out->type <= ShadingType::Radial;
    if (needs_function && out->functions.empty()) return fail("the shading has no Function");
    if (!out->functions.empty() && out->color_space->kind() == ColorSpaceKind::Indexed)
        return fail("a shading with a Function cannot paint in an Indexed space");

    switch (out->type) {
    case ShadingType::Function: {
        if (const auto dom = number_array(doc, *d, "Domain"); dom && dom->size() == 4)
            out->domain = {(*dom)[0], (*dom)[1], (*dom)[2], (*dom)[3]};
        if (const auto m = number_array(doc, *d, "Matrix"); m && m->size() == 6)
            out->matrix = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
        break;
    }
    case ShadingType::Axial:
    case ShadingType::Radial: {
        const std::size_t want = out->type == ShadingType::Axial ? 4 : 6;
        const auto coords = number_array(doc, *d, "Coords");
        if (!coords || coords->size() != want) return fail("the shading's Coords are unusable");
        for (std::size_t k = 0; k < want; ++k) {
            if (!std::isfinite((*coords)[k])) return fail("the shading's Coords are unusable");
            out->coords[k] = (*coords)[k];
        }
        if (const auto dom = number_array(doc, *d, "Domain"); dom && dom->size() == 2)
            out->domain = {(*dom)[0], (*dom)[1], 0, 1};
        if (Resolved ext = entry(doc, *d, "Extend")) {
            if (const cos::Array* a = ext->as_array(); a && a->size() == 2) {
                out->extend = {(*a)[0].as_bool().value_or(false),
                               (*a)[1].as_bool().value_or(false)};
            }
        }
        break;
    }
    default: {
        if (!value.as_stream()) return fail("a mesh shading must be a stream");
        out->stream = std::make_shared<const cos::Object>(value);
        out->filters = cos::stream_filters(&doc, out->stream->as_stream()->dict);
        const auto bpc = integer(doc, *d, "BitsPerCoordinate");
        const auto bpcomp = integer(doc, *d, "BitsPerComponent");
        if (!bpc || !bpcomp) return fail("the mesh shading lacks its bit sizes");
        static constexpr std::int64_t coordinate_bits[] = {1, 2, 4, 8, 12, 16, 24, 32};
        static constexpr std::int64_t component_bits[] = {1, 2, 4, 8, 12, 16};
        if (std::find(std::begin(coordinate_bits), std::end(coordinate_bits), *bpc) ==
                std::end(coordinate_bits) ||
            std::find(std::begin(component_bits), std::end(component_bits), *bpcomp) ==
                std::end(component_bits))
            return fail("the mesh shading's bit sizes are unusable");
        out->bits_per_coordinate = static_cast<int>(*bpc);
        out->bits_per_component = static_cast<int>(*bpcomp);
        if (out->type != ShadingType::Lattice) {
            const auto bpf = integer(doc, *d, "BitsPerFlag");
            if (!bpf || (*bpf != 2 && *bpf != 4 && *bpf != 8))
                return fail("the mesh shading's BitsPerFlag is unusable");
            out->bits_per_flag = static_cast<int>(*bpf);
        } else {
            const auto vpr = integer(doc, *d, "VerticesPerRow");
            if (!vpr || *vpr < 2 || *vpr > 1'000'000)
                return fail("the lattice shading's VerticesPerRow is unusable");
            out->vertices_per_row = static_cast<int>(*vpr);
        }
        const auto decode = interval_array(doc, *d, "Decode");
        if (!decode || decode->size() < 3) return fail("the mesh shading's Decode is unusable");
        out->decode = *decode;
        break;
    }
    }
    return SharedShading(std::move(out));
}

SharedShading cached_shading(const cos::Document& doc, const ResourceEntry& entry,
                             ObjectCache* cache) {
    if (!entry.raw || !entry.value) return nullptr;
    const ObjectId id = object_id(doc, *entry.raw);
    auto build = [&]() -> SharedShading {
        auto s = parse_shading(doc, *entry.value, id, cache);
        return s ? *s : nullptr;
    };
    if (!cache) return build();
    return cache->get_or_build<Shading>(id, build);
}

} // namespace quillery::graphics
