#include "graphics/soft_mask.hpp"

#include <cstring>

#include "base/siphash.hpp"
#include "graphics/shading.hpp"

namespace quillery::graphics {

GraphicsResult<SharedSoftMask> parse_soft_mask(const cos::Document& doc, const cos::Object& raw,
                                               const Matrix& ctm, ObjectCache* cache) {
    Resolved value = resolved(doc, raw);
    if (!value || value->is_null()) return fail("the soft mask is missing");
    if (value->as_name() == std::optional<std::string_view>("None")) return SharedSoftMask{};
    const cos::Dict* d = value->as_dict();
    if (!d) return fail("the soft mask is not a dictionary");
    auto out = std::make_shared<SoftMask>();
    Resolved s = entry(doc, *d, "S");
    const auto kind = s ? s->as_name() : std::nullopt;
    if (kind == std::optional<std::string_view>("Alpha")) {
        out->kind = SoftMaskKind::Alpha;
    } else if (kind == std::optional<std::string_view>("Luminosity")) {
        out->kind = SoftMaskKind::Luminosity;
    } else {
        return fail("the soft mask has no valid subtype");
    }
    const cos::Object* g = d->get("G");
    Resolved group = g ? resolved(doc, *g) : Resolved{};
    if (!group || !group->as_stream()) return fail("the soft mask has no group stream");
    out->group = std::make_shared<const cos::Object>(*group);
    out->ctm = ctm;

    out->group_space = ColorSpace::device_gray();
    const cos::Dict* gd = out->group->dict_or_stream_dict();
    if (Resolved grp = entry(doc, *gd, "Group"); grp && grp->as_dict()) {
        if (const cos::Object* cs = grp->as_dict()->get("CS")) {
            if (auto space = cached_color_space(doc, *cs, cache)) out->group_space = space;
        }
    }
    out->backdrop = out->group_space->initial_color();
    if (const auto bc = number_array(doc, *d, "BC")) {
        out->backdrop.clear();
        for (double v : *bc) out->backdrop.push_back(static_cast<float>(v));
    }
    if (const cos::Object* tr = d->get("TR")) {
        Resolved trv = resolved(doc, *tr);
        if (trv && !trv->as_name()) {
            auto fn = parse_function(doc, *tr);
            if (fn) out->transfer = *fn;
        }
    }

    // Identity: the mask object and the matrix it is drawn under.
    base::ByteVector key;
    const ObjectId mask_id = object_id(doc, raw);
    key.insert(key.end(), mask_id.bytes.begin(), mask_id.bytes.end());
    const double m[6] = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    const auto* mb = reinterpret_cast<const std::uint8_t*>(m);
    key.insert(key.end(), mb, mb + sizeof m);
    out->identity.bytes = base::siphash13_128(key);
    return SharedSoftMask(std::move(out));
}

} // namespace quillery::graphics
