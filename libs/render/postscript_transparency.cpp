#include "render/postscript_transparency.hpp"

#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

namespace quillery::render {

namespace {

using Unexpected = std::unexpected<std::string>;

Unexpected refuse(std::string_view message) {
    return Unexpected(std::string(message));
}

// The resource categories that hold what a page can draw with.
constexpr std::array<std::string_view, 5> root_categories = {"ExtGState", "Font", "XObject",
                                                             "Pattern", "Shading"};

class TransparencyCheck {
public:
    explicit TransparencyCheck(const cos::Document& doc)
        : doc_(doc) {}

    // Pushes `value` (held by a parent that stays alive) at `depth`,
    // following a reference.
    void push(const cos::Object& value, std::size_t depth) {
        if (const auto ref = value.as_ref()) {
            cos::SharedObject target = doc_.resolve(value);
            stack_.push_back({target.get(), ref, depth});
            keep_.push_back(std::move(target));
        } else {
            stack_.push_back({&value, std::nullopt, depth});
        }
    }
    void push_held(cos::SharedObject object, std::size_t depth) {
        stack_.push_back({object.get(), std::nullopt, depth});
        keep_.push_back(std::move(object));
    }
    std::size_t stack_size() const { return stack_.size(); }

    std::expected<void, std::string> walk() {
        while (!stack_.empty()) {
            const Entry entry = stack_.back();
            stack_.pop_back();
            if (taken_ >= ps_max_checked_objects || entry.depth > ps_max_check_depth)
                return refuse(ps_transparency_errors::resources);
            ++taken_;
            if (const cos::Dict* dict = entry.object->dict_or_stream_dict()) {
                if (!first_visit(entry)) continue;
                for (const std::string_view key : {"ca", "CA"}) {
                    const cos::Object* alpha = dict->get(key);
                    if (!alpha) continue;
                    cos::SharedObject held;
                    if (alpha->as_ref()) {
                        held = doc_.resolve(*alpha);
                        alpha = held.get();
                    }
                    const std::optional<double> value = alpha->as_f64();
                    if (!value) return refuse(ps_transparency_errors::invalid_alpha);
                    if (*value != 1.0) return refuse(ps_transparency_errors::non_opaque);
                }
                for (const auto& [key, value] : dict->entries()) {
                    if (key == "P" || key == "Parent") continue;
                    if (!room()) return refuse(ps_transparency_errors::resources);
                    push(value, entry.depth + 1);
                }
            } else if (const cos::Array* array = entry.object->as_array()) {
                if (!first_visit(entry)) continue;
                for (const cos::Object& value : *array) {
                    if (!room()) return refuse(ps_transparency_errors::resources);
                    push(value, entry.depth + 1);
                }
            }
        }
        return {};
    }

private:
    struct Entry {
        const cos::Object* object;
        std::optional<cos::ObjRef> ref;
        std::size_t depth;
    };

    bool room() const { return taken_ + stack_.size() < ps_max_checked_objects; }

    // An indirect object is known by its reference, a direct one by where
    // it lies (every object reached is kept alive until the walk ends, so
    // an address is never reused).
    bool first_visit(const Entry& entry) {
        if (entry.ref) {
            const std::uint64_t key =
                (static_cast<std::uint64_t>(entry.ref->num) << 16) | entry.ref->generation;
            return refs_.insert(key).second;
        }
        return places_.insert(entry.object).second;
    }

    const cos::Document& doc_;
    std::vector<Entry> stack_;
    std::vector<cos::SharedObject> keep_;
    std::unordered_set<std::uint64_t> refs_;
    std::unordered_set<const cos::Object*> places_;
    std::size_t taken_ = 0;
};

// The page's own resource dictionary and each one above it in the page
// tree, nearest first; none past the limit.
std::optional<std::vector<cos::SharedObject>> resource_levels(const cos::Document& doc,
                                                              const model::Page& page) {
    std::vector<cos::SharedObject> levels;
    cos::SharedObject node = page.id.num != 0 ? doc.get(page.id.num) : nullptr;
    if (!node || !node->as_dict()) node = std::make_shared<const cos::Object>(page.dict);
    std::unordered_set<std::uint32_t> seen;
    if (page.id.num != 0) seen.insert(page.id.num);
    for (std::size_t steps = 0; node && steps <= model::max_visited_nodes; ++steps) {
        const cos::Dict* dict = node->as_dict();
        if (!dict) break;
        if (const cos::Object* r = dict->get("Resources")) {
            cos::SharedObject resources = doc.resolve(*r);
            if (resources->as_dict()) {
                if (levels.size() == ps_max_resource_levels) return std::nullopt;
                levels.push_back(std::move(resources));
            }
        }
        const cos::Object* parent = dict->get("Parent");
        const auto ref = parent ? parent->as_ref() : std::nullopt;
        if (!ref || !seen.insert(ref->num).second) break;
        node = doc.get(ref->num);
    }
    return levels;
}

} // namespace

std::expected<void, std::string> check_transparency(const cos::Document& doc,
                                                    const model::Page& page) {
    const auto levels = resource_levels(doc, page);
    if (!levels) return refuse(ps_transparency_errors::inheritance);
    TransparencyCheck check(doc);
    for (const cos::SharedObject& level : *levels) {
        const cos::Dict& resources = *level->as_dict();
        for (const std::string_view category : root_categories)
            if (const cos::Object* value = resources.get(category)) check.push(*value, 0);
    }
    // The levels stay alive for the walk: the entries point into them.
    if (const cos::Object* annots = page.dict.get("Annots")) {
        const cos::SharedObject list = doc.resolve(*annots);
        if (const cos::Array* array = list->as_array()) {
            std::size_t count = 0;
            for (const cos::Object& element : *array) {
                cos::SharedObject annotation = doc.resolve(element);
                const cos::Dict* dict = annotation->as_dict();
                if (!dict) break;
                if (++count > ps_max_checked_annotations)
                    return refuse(ps_transparency_errors::annotations);
                const cos::Object* ap = dict->get("AP");
                if (!ap) continue;
                cos::SharedObject appearance = doc.resolve(*ap);
                if (check.stack_size() >= ps_max_checked_objects)
                    return refuse(ps_transparency_errors::appearances);
                check.push_held(std::move(appearance), 0);
            }
        }
    }
    return check.walk();
}

} // namespace quillery::render
