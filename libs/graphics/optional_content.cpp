#include "graphics/optional_content.hpp"

#include "graphics/objects.hpp"

namespace quillery::graphics {

namespace {

std::vector<cos::ObjRef> refs_of(const cos::Document& doc, const cos::Dict& d,
                                 std::string_view key) {
    std::vector<cos::ObjRef> out;
    Resolved v = entry(doc, d, key);
    if (!v) return out;
    if (const cos::Array* a = v->as_array()) {
        for (const cos::Object& e : *a) {
            if (out.size() >= max_optional_content_groups) break;
            if (const auto r = e.as_ref()) out.push_back(*r);
        }
    }
    return out;
}

} // namespace

OptionalContent::OptionalContent(const cos::Document& doc, std::span<const LayerState> layers)
    : doc_(&doc) {
    if (const auto root = doc.root()) {
        const cos::SharedObject catalog = doc.get(root->num);
        const cos::Dict* cd = catalog ? catalog->as_dict() : nullptr;
        Resolved props = cd ? entry(doc, *cd, "OCProperties") : Resolved{};
        if (props && props->as_dict()) {
            const cos::Dict& pd = *props->as_dict();
            Resolved config = entry(doc, pd, "D");
            if (config && config->as_dict()) {
                const cos::Dict& dd = *config->as_dict();
                Resolved base = entry(doc, dd, "BaseState");
                if (base && base->as_name() == std::optional<std::string_view>("OFF"))
                    for (const auto& r : refs_of(doc, pd, "OCGs")) off_.insert(r);
                for (const auto& r : refs_of(doc, dd, "ON")) off_.erase(r);
                for (const auto& r : refs_of(doc, dd, "OFF")) off_.insert(r);
            }
        }
    }
    for (const LayerState& layer : layers) {
        if (layer.num < 0 || layer.generation < 0 || layer.generation > 65535) continue;
        const cos::ObjRef ref{static_cast<std::uint32_t>(layer.num),
                              static_cast<std::uint16_t>(layer.generation)};
        if (layer.visible) {
            off_.erase(ref);
        } else {
            off_.insert(ref);
        }
    }
}

bool OptionalContent::group_reference_visible(const cos::Object& element) const {
    const auto ref = element.as_ref();
    return !ref || !off_.contains(*ref);
}

bool OptionalContent::expression_visible(const cos::Object& ve, unsigned depth) const {
    if (depth >= max_visibility_expression_depth) return true;
    if (ve.as_ref()) {
        if (!doc_) return group_reference_visible(ve);
        // A group by reference, or a nested expression written indirectly.
        Resolved target = resolved(*doc_, ve);
        if (target && target->as_array()) return expression_visible(*target, depth + 1);
        return group_reference_visible(ve);
    }
    const cos::Array* a = ve.as_array();
    if (!a || a->empty()) return true;
    const auto op = (*a)[0].as_name();
    if (!op) return true;
    if (*op == "Not") {
        if (a->size() < 2) return true;
        return !expression_visible((*a)[1], depth + 1);
    }
    const bool is_and = *op == "And";
    if (!is_and && *op != "Or") return true;
    bool any = false;
    for (std::size_t k = 1; k < a->size(); ++k) {
        const bool v = expression_visible((*a)[k], depth + 1);
        if (is_and && !v) return false;
        if (!is_and && v) return true;
        any = true;
    }
    return is_and || !any;
}

bool OptionalContent::membership_visible(const cos::Dict& ocmd) const {
    if (doc_) {
        if (Resolved ve = entry(*doc_, ocmd, "VE"); ve && ve->as_array())
            return expression_visible(*ve, 0);
    }
    std::vector<cos::ObjRef> groups;
    if (const cos::Object* ocgs = ocmd.get("OCGs")) {
        if (const auto r = ocgs->as_ref()) {
            // A single group, or an array written indirectly.
            Resolved target = doc_ ? resolved(*doc_, *ocgs) : Resolved{};
            if (target && target->as_array()) {
                for (const cos::Object& e : *target->as_array())
                    if (const auto er = e.as_ref()) groups.push_back(*er);
            } else {
                groups.push_back(*r);
            }
        } else if (const cos::Array* a = ocgs->as_array()) {
            for (const cos::Object& e : *a)
                if (const auto er = e.as_ref()) groups.push_back(*er);
        }
    }
    if (groups.empty()) return true;
    std::string_view policy = "AnyOn";
    if (doc_) {
        if (Resolved p = entry(*doc_, ocmd, "P"); p && p->as_name()) policy = *p->as_name();
    }
    std::size_t on = 0;
    for (const auto& g : groups)
        if (!off_.contains(g)) ++on;
    if (policy == "AllOn") return on == groups.size();
    if (policy == "AnyOff") return on < groups.size();
    if (policy == "AllOff") return on == 0;
    return on > 0;
}

void OptionalContent::begin_group(const cos::Dict& dict, cos::ObjRef ref) {
    if (dict.name("Type") == std::optional<std::string_view>("OCMD")) {
        push(membership_visible(dict));
    } else {
        push(!off_.contains(ref));
    }
}

void OptionalContent::begin_membership(const cos::Dict& dict) {
    if (dict.name("Type") == std::optional<std::string_view>("OCMD")) {
        push(membership_visible(dict));
    } else {
        push(true);
    }
}

} // namespace quillery::graphics
