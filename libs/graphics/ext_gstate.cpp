#include "graphics/ext_gstate.hpp"

#include "graphics/objects.hpp"

namespace quillery::graphics {

namespace {

std::optional<SharedTransfer> read_transfer(const cos::Document& doc, const cos::Object& raw) {
    Resolved v = resolved(doc, raw);
    if (!v || v->is_null()) return std::nullopt;
    if (const auto name = v->as_name()) {
        if (*name == "Identity" || *name == "Default") return SharedTransfer{};
        return std::nullopt;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->identity = object_id(doc, raw);
    if (const cos::Array* a = v->as_array()) {
        if (a->size() != 4) return std::nullopt;
        for (const cos::Object& e : *a) {
            Resolved ev = resolved(doc, e);
            if (ev && ev->as_name()) {
                transfer->functions.push_back(nullptr); // Identity for that channel
                continue;
            }
            auto fn = parse_function(doc, e);
            if (!fn) return std::nullopt;
            transfer->functions.push_back(*fn);
        }
        return SharedTransfer(std::move(transfer));
    }
    auto fn = parse_function(doc, raw);
    if (!fn) return std::nullopt;
    transfer->functions.push_back(*fn);
    return SharedTransfer(std::move(transfer));
}

} // namespace

ExtGState parse_ext_gstate(const cos::Document& doc, const cos::Dict& d) {
    ExtGState out;
    if (const auto v = number(doc, d, "LW")) out.line_width = static_cast<float>(*v);
    if (const auto v = number(doc, d, "LC")) out.line_cap = line_cap_of(*v);
    if (const auto v = number(doc, d, "LJ")) out.line_join = line_join_of(*v);
    if (const auto v = number(doc, d, "ML")) out.miter_limit = static_cast<float>(*v);
    if (Resolved dash = entry(doc, d, "D")) {
        if (const cos::Array* a = dash->as_array(); a && a->size() == 2) {
            Resolved arr = resolved(doc, (*a)[0]);
            Resolved phase = resolved(doc, (*a)[1]);
            if (arr && arr->as_array() && phase && phase->as_f64()) {
                if (const auto nums = cos::numbers_all(*arr->as_array()))
                    out.dash =
                        std::make_pair(sanitized_dash(*nums), static_cast<float>(*phase->as_f64()));
            }
        }
    }
    if (const auto v = number(doc, d, "CA")) out.stroke_alpha = static_cast<float>(*v);
    if (const auto v = number(doc, d, "ca")) out.fill_alpha = static_cast<float>(*v);
    if (Resolved bm = entry(doc, d, "BM")) {
        if (const auto name = bm->as_name()) {
            out.blend_mode = blend_mode_named(*name).value_or(BlendMode::Normal);
        } else if (const cos::Array* a = bm->as_array()) {
            for (const cos::Object& e : *a) {
                if (const auto n = e.as_name()) {
                    if (const auto mode = blend_mode_named(*n)) {
                        out.blend_mode = *mode;
                        break;
                    }
                }
            }
        }
    }
    if (const cos::Object* sm = d.get("SMask")) out.soft_mask = *sm;
    const cos::Object* tr = d.get("TR2");
    if (!tr || resolved(doc, *tr)->as_name() == std::optional<std::string_view>("Default")) {
        if (const cos::Object* tr1 = d.get("TR")) tr = tr1;
    }
    if (tr) out.transfer = read_transfer(doc, *tr);
    if (Resolved font = entry(doc, d, "Font")) {
        if (const cos::Array* a = font->as_array(); a && a->size() == 2) {
            Resolved size = resolved(doc, (*a)[1]);
            if (size && size->as_f64())
                out.font = std::make_pair((*a)[0], static_cast<float>(*size->as_f64()));
        }
    }
    return out;
}

SharedExtGState cached_ext_gstate(const cos::Document& doc, const ResourceEntry& entry,
                                  ObjectCache* cache) {
    if (!entry.raw || !entry.value) return nullptr;
    const cos::Dict* d = entry.value->as_dict();
    if (!d) return nullptr;
    auto build = [&] { return std::make_shared<const ExtGState>(parse_ext_gstate(doc, *d)); };
    if (!cache) return build();
    return cache->get_or_build<ExtGState>(object_id(doc, *entry.raw), build);
}

void apply_ext_gstate(const cos::Document& doc, const ExtGState& p, GraphicsState& s,
                      ObjectCache* cache) {
    if (p.line_width) s.line_width = *p.line_width;
    if (p.line_cap) s.line_cap = *p.line_cap;
    if (p.line_join) s.line_join = *p.line_join;
    if (p.miter_limit) s.miter_limit = *p.miter_limit;
    if (p.dash) {
        s.dash = p.dash->first;
        s.dash_phase = p.dash->second;
    }
    if (p.stroke_alpha) s.stroke_alpha = *p.stroke_alpha;
    if (p.fill_alpha) s.fill_alpha = *p.fill_alpha;
    if (p.blend_mode) s.blend_mode = *p.blend_mode;
    if (p.soft_mask) {
        if (auto mask = parse_soft_mask(doc, *p.soft_mask, s.ctm, cache)) s.soft_mask = *mask;
    }
    if (p.transfer) s.transfer = *p.transfer;
}

} // namespace quillery::graphics
