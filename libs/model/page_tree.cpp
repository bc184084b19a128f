#include "model/page_tree.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillery::model {

using base::saturating_add;

using cos::Object;

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

const cos::Array* kids_of(const Object& node) {
    if (const cos::Array* a = node.as_array()) return a;
    if (const cos::Dict* d = node.dict_or_stream_dict()) {
        const Object* k = d->get("Kids");
        return k ? k->as_array() : nullptr;
    }
    return nullptr;
}

} // namespace

std::uint64_t weight(const Object& object, unsigned depth) {
    if (depth > max_weight_depth) return u64_max;
    std::uint64_t w = 56;
    switch (object.type()) {
    case Object::Type::String: return saturating_add(w, object.as_string()->content.size());
    case Object::Type::Name: return saturating_add(w, object.as_name()->size());
    case Object::Type::Array:
        for (const Object& e : *object.as_array()) w = saturating_add(w, weight(e, depth + 1));
        return w;
    case Object::Type::Dict:
    case Object::Type::Stream:
        for (const auto& [k, v] : *object.dict_or_stream_dict())
            w = saturating_add(saturating_add(w, k.size()), weight(v, depth + 1));
        return w;
    default: return w;
    }
}

std::optional<Rectangle> rect(const cos::Document& doc, const Object* object) {
    if (!object) return std::nullopt;
    const cos::SharedObject resolved = doc.resolve(*object);
    const cos::Array* a = resolved->as_array();
    if (!a) return std::nullopt;
    std::vector<double> nums;
    for (const Object& e : *a) {
        const cos::SharedObject v = doc.resolve(e);
        if (v->type() == Object::Type::Integer || v->type() == Object::Type::Real)
            nums.push_back(*v->as_f64());
    }
    if (nums.size() != 4 ||
        !std::all_of(nums.begin(), nums.end(), [](double d) { return std::isfinite(d); }))
        return std::nullopt;
    return Rectangle{std::min(nums[0], nums[2]), std::min(nums[1], nums[3]),
                     std::max(nums[0], nums[2]), std::max(nums[1], nums[3])};
}

PageTree::PageTree(const cos::Document& doc)
    : doc_(&doc) {
    const auto root = doc.root();
    if (!root) return;
    const cos::SharedObject catalog = doc.get(root->num);
    const cos::Dict* d = catalog->dict_or_stream_dict();
    if (!d) return;
    const auto pages_ref = d->reference("Pages");
    if (!pages_ref) return;
    stack_.push_back(Frame{std::make_shared<const Object>(cos::Array{Object(*pages_ref)}), 0, {}});
}

std::optional<Page> PageTree::next() {
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        const cos::Array* kids = kids_of(*top.node);
        if (!kids || top.next >= kids->size()) {
            stack_.pop_back();
            continue;
        }
        const Object& kid = (*kids)[top.next++];
        const auto ref = kid.as_ref();
        if (!ref) continue;
        if (visited_.size() > max_visited_nodes) {
            stack_.clear();
            break;
        }
        if (!visited_.insert(*ref).second) continue;
        const cos::SharedObject node = doc_->get(ref->num);
        const cos::Dict* dict = node->dict_or_stream_dict();
        if (!dict) continue;
        std::array<std::optional<Inherited>, 4> slots = top.slots;
        for (std::size_t i = 0; i < inheritable.size(); ++i)
            if (const Object* v = dict->get(inheritable[i])) slots[i] = Inherited{node, weight(*v)};
        const auto type = dict->name("Type");
        const Object* kids_entry = dict->get("Kids");
        const bool intermediate = type == std::optional<std::string_view>("Pages") ||
                                  (kids_entry && type != std::optional<std::string_view>("Page"));
        if (intermediate) {
            if (kids_entry && kids_entry->as_array()) {
                stack_.push_back(Frame{node, 0, slots});
            } else if (kids_entry && kids_entry->as_ref()) {
                stack_.push_back(Frame{doc_->get(kids_entry->as_ref()->num), 0, slots});
            }
            continue;
        }
        Page page{*dict, *ref};
        for (std::size_t i = 0; i < inheritable.size(); ++i) {
            if (page.dict.contains(inheritable[i]) || !slots[i]) continue;
            const Object* v = slots[i]->node->dict_or_stream_dict()->get(inheritable[i]);
            if (!v) continue;
            if (budget_ < slots[i]->weight) {
                stack_.clear();
                return std::nullopt;
            }
            budget_ -= slots[i]->weight;
            page.dict.set(std::string(inheritable[i]), *v);
        }
        return page;
    }
    return std::nullopt;
}

std::vector<Page> pages(const cos::Document& doc) {
    std::vector<Page> out;
    PageTree tree(doc);
    while (auto p = tree.next()) out.push_back(std::move(*p));
    return out;
}

Rectangle Page::crop(const cos::Document& doc) const {
    Rectangle media = rect(doc, dict.get("MediaBox")).value_or(default_media_box);
    if (const auto c = rect(doc, dict.get("CropBox"))) {
        const Rectangle r{std::max(media.x0, c->x0), std::max(media.y0, c->y0),
                          std::min(media.x1, c->x1), std::min(media.y1, c->y1)};
        if (r.x0 < r.x1 && r.y0 < r.y1) return r;
    }
    return media;
}

int Page::rotation(const cos::Document& doc) const {
    const Object* v = dict.get("Rotate");
    if (!v) return 0;
    const cos::SharedObject r = doc.resolve(*v);
    std::int64_t deg = 0;
    if (r->type() == Object::Type::Integer || r->type() == Object::Type::Real)
        deg = r->as_int().value_or(0);
    deg %= 360;
    if (deg < 0) deg += 360;
    return deg % 90 == 0 ? static_cast<int>(deg) : 0;
}

double Page::user_unit(const cos::Document& doc) const {
    const Object* v = dict.get("UserUnit");
    if (!v) return 1;
    const double u = doc.resolve(*v)->as_f64().value_or(1);
    if (u >= 1) return std::min(u, max_user_unit);
    return 1;
}

std::pair<double, double> Page::display_size(const cos::Document& doc) const {
    const Rectangle r = crop(doc);
    const double u = user_unit(doc);
    const double w = (r.x1 - r.x0) * u, h = (r.y1 - r.y0) * u;
    const int rot = rotation(doc);
    if (rot == 90 || rot == 270) return {h, w};
    return {w, h};
}

std::array<double, 6> Page::view_matrix(const cos::Document& doc) const {
    const Rectangle r = crop(doc);
    std::array<double, 6> m;
    switch (rotation(doc)) {
    case 90: m = {0, 1, -1, 0, r.x1, r.y0}; break;
    case 180: m = {-1, 0, 0, -1, r.x1, r.y1}; break;
    case 270: m = {0, -1, 1, 0, r.x0, r.y1}; break;
    default: m = {1, 0, 0, 1, r.x0, r.y0}; break;
    }
    const double u = user_unit(doc);
    if (u != 1)
        for (int i = 0; i < 4; ++i) m[i] /= u;
    return m;
}

} // namespace quillery::model
