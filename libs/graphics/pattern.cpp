#include "graphics/pattern.hpp"

#include <cmath>

namespace quillery::graphics {

GraphicsResult<SharedPattern> parse_pattern(const cos::Document& doc, const cos::Object& value,
                                            const ObjectId& identity, ObjectCache* cache) {
    const cos::Dict* d = value.dict_or_stream_dict();
    if (!d) return fail("the pattern is not a dictionary");
    auto out = std::make_shared<Pattern>();
    out->identity = identity;
    if (const auto m = number_array(doc, *d, "Matrix"); m && m->size() == 6)
        out->matrix = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    Resolved type = entry(doc, *d, "PatternType");
    const auto t = type ? type->as_int() : std::nullopt;
    if (t == 1) {
        if (!value.as_stream()) return fail("a tiling pattern must be a stream");
        TilingPattern tiling;
        Resolved paint = entry(doc, *d, "PaintType");
        tiling.coloured = !(paint && paint->as_int() == 2);
        if (Resolved tt = entry(doc, *d, "TilingType"))
            tiling.tiling_type = static_cast<int>(tt->as_int().value_or(1));
        const auto bbox = number_array(doc, *d, "BBox");
        if (!bbox || bbox->size() != 4) return fail("the tiling pattern has no usable BBox");
        tiling.bbox = Rect{std::min((*bbox)[0], (*bbox)[2]), std::min((*bbox)[1], (*bbox)[3]),
                           std::max((*bbox)[0], (*bbox)[2]), std::max((*bbox)[1], (*bbox)[3])};
        const auto xs = number(doc, *d, "XStep");
        const auto ys = number(doc, *d, "YStep");
        if (!xs || !ys) return fail("the tiling pattern has no XStep or YStep");
        tiling.x_step = static_cast<float>(*xs);
        tiling.y_step = static_cast<float>(*ys);
        tiling.stream = std::make_shared<const cos::Object>(value);
        if (const cos::Object* r = tiling.stream->dict_or_stream_dict()->get("Resources")) {
            tiling.resources = resolved(doc, *r);
            // The resolved value of a direct entry points into our own copy.
        }
        out->kind = std::move(tiling);
        return SharedPattern(std::move(out));
    }
    if (t == 2) {
        const cos::Object* sh = d->get("Shading");
        if (!sh) return fail("the shading pattern has no Shading");
        Resolved shading_value = resolved(doc, *sh);
        if (!shading_value || shading_value->is_null())
            return fail("the shading pattern's Shading is missing");
        auto shading = parse_shading(doc, *shading_value, object_id(doc, *sh), cache);
        if (!shading) return std::unexpected(shading.error());
        out->kind = ShadingPatternDef{*shading};
        return SharedPattern(std::move(out));
    }
    return fail("the pattern has no valid PatternType");
}

SharedPattern cached_pattern(const cos::Document& doc, const ResourceEntry& entry,
                             ObjectCache* cache) {
    if (!entry.raw || !entry.value) return nullptr;
    const ObjectId id = object_id(doc, *entry.raw);
    auto build = [&]() -> SharedPattern {
        auto p = parse_pattern(doc, *entry.value, id, cache);
        return p ? *p : nullptr;
    };
    if (!cache) return build();
    return cache->get_or_build<Pattern>(id, build);
}

SharedPatternPaint bind_pattern(SharedPattern pattern, const Matrix& base, float opacity,
                                SharedColorSpace underlying, std::vector<float> color,
                                SharedTransfer transfer) {
    if (!pattern) return nullptr;
    auto paint = std::make_shared<PatternPaint>();
    paint->matrix = pattern->matrix.then(base);
    paint->opacity = opacity;
    if (const auto* s = pattern->shading(); s && s->shading && s->shading->bbox)
        paint->clip = Path::rectangle(*s->shading->bbox).transformed(paint->matrix);
    paint->pattern = std::move(pattern);
    paint->underlying = std::move(underlying);
    paint->color = std::move(color);
    paint->transfer = std::move(transfer);
    return paint;
}

} // namespace quillery::graphics
