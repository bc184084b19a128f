#include "cos/vo_linearized_writer_pages.hpp"

#include <array>
#include <deque>
#include <limits>
#include <string_view>

#include "cos/vo_linearized_writer_objects.hpp"

namespace quillery::cos::linearized {

namespace {

constexpr std::array<std::string_view, 4> inheritable = {"Resources", "MediaBox", "CropBox",
                                                         "Rotate"};
constexpr std::uint32_t unmarked = std::numeric_limits<std::uint32_t>::max();

CosError bad_tree() {
    return error("cyclic, duplicate, or excessive page tree");
}

CosError other_destination() {
    return error(
        "opening destinations other than page zero are not supported by fast web view yet");
}

CosError bad_contents() {
    return error("page Contents must reference a stream or an array of streams");
}

bool has_type(const Object& object, std::initializer_list<std::string_view> types) {
    const Dict* d = object.dict_or_stream_dict();
    if (!d) return false;
    const auto type = d->name("Type");
    if (!type) return false;
    for (std::string_view t : types)
        if (*type == t) return true;
    return false;
}

} // namespace

bool typed_page_or_node(const Object& object) {
    return has_type(object, {"Page", "Pages"});
}

bool typed_catalog(const Object& object) {
    return has_type(object, {"Catalog"});
}

CosResult<void> materialize_pages(Document& document, ObjRef node, std::optional<ObjRef> parent,
                                  const Dict& inherited, PageTree& tree, std::size_t depth) {
    if (depth > max_nesting || !tree.nodes.insert(node).second ||
        tree.nodes.size() > max_page_tree_nodes)
        return std::unexpected(bad_tree());
    Dict d = QTRY(dictionary(document, node));

    bool parent_ok = false;
    if (const Object* p = d.get("Parent")) {
        const auto r = p->as_ref();
        parent_ok = r && parent && *r == *parent;
    } else {
        parent_ok = !parent;
    }
    if (!parent_ok) return std::unexpected(error("page tree has an inconsistent Parent reference"));

    Dict attributes = inherited;
    for (std::string_view key : inheritable)
        if (const Object* v = d.get(key)) attributes.set(std::string(key), *v);

    const auto type = d.name("Type");
    if (type == std::optional<std::string_view>("Page")) {
        // A tree whose root is a page has no node to hold it; readers of
        // linearized files expect a Pages node at the top.
        if (!parent) return std::unexpected(error("page-tree root must be a Pages node"));
        for (std::string_view key : inheritable)
            if (!d.contains(key))
                if (const Object* v = attributes.get(key)) d.set(std::string(key), *v);
        if (!d.contains("MediaBox")) return std::unexpected(error("page has no MediaBox"));
        if (!d.contains("Resources")) d.set("Resources", Object(Dict{}));
        document.set(node.num, node.generation, std::move(d));
        tree.pages.push_back(node);
        return {};
    }
    if (type != std::optional<std::string_view>("Pages"))
        return std::unexpected(error("unexpected object in page tree"));

    const Object* kids_value = d.get("Kids");
    if (!kids_value) return std::unexpected(error("page tree node has no Kids"));
    SharedObject kids = std::make_shared<const Object>(*kids_value);
    if (const auto r = kids_value->as_ref()) kids = QTRY(document.try_get(r->num));
    const Array* list = kids->as_array();
    if (!list) return std::unexpected(error("page tree Kids is not an array"));
    const std::size_t before = tree.pages.size();
    for (const Object& kid : *list) {
        const auto r = kid.as_ref();
        if (!r) return std::unexpected(error("page tree child is not indirect"));
        QTRY_VOID(materialize_pages(document, *r, node, attributes, tree, depth + 1));
    }
    for (std::string_view key : inheritable) d.remove(key);
    const auto count = d.integer("Count");
    if (!count || *count < 0 || static_cast<std::uint64_t>(*count) != tree.pages.size() - before)
        return std::unexpected(error("page tree Count disagrees with its descendants"));
    document.set(node.num, node.generation, std::move(d));
    return {};
}

CosResult<void> check_open_action(Document& document, const Dict& catalog,
                                  std::optional<ObjRef> first_page) {
    const Object* value = catalog.get("OpenAction");
    if (!value) return {};
    SharedObject action = std::make_shared<const Object>(*value);
    if (const auto r = value->as_ref()) action = QTRY(document.try_get(r->num));
    const Object* destination = action.get();
    if (const Dict* d = action->as_dict()) {
        if (d->name("S") != std::optional<std::string_view>("GoTo")) return {};
        destination = d->get("D");
        if (!destination) return std::unexpected(other_destination());
    }
    const Array* a = destination->as_array();
    if (!a || a->empty() || !first_page || a->front().as_ref() != first_page)
        return std::unexpected(other_destination());
    return {};
}

CosResult<std::vector<std::uint32_t>> page_closure(const Graph& graph, std::uint32_t page_index,
                                                   std::uint32_t page,
                                                   std::vector<std::uint32_t>& marks,
                                                   bool& dropped_form) {
    const CosError alias = error("a document-level object is also a page dependency; this alias "
                                 "is not supported by fast web view yet");
    if (graph.has(page, Graph::document_level)) return std::unexpected(alias);
    std::vector<std::uint32_t> closure{page};
    marks[page] = page_index;
    std::size_t visited = 1;

    std::deque<ObjRef> queue;
    const Dict* dict = graph.objects[page]->dict_or_stream_dict();
    if (!dict) return std::unexpected(CosError::not_dictionary(graph.refs[page]));
    for (const auto& [key, value] : *dict)
        if (key != "Parent" && key != "Thumb") QTRY_VOID(refs(value, queue, 1));

    while (!queue.empty()) {
        const ObjRef ref = queue.front();
        queue.pop_front();
        const auto found = graph.find(ref);
        if (!found) return std::unexpected(error("object classification is incomplete"));
        const std::uint32_t i = *found;
        if (marks[i] == page_index) continue;
        marks[i] = page_index;
        if (++visited > max_page_dependencies)
            return std::unexpected(error("excessive page dependencies"));
        const Object& object = *graph.objects[i];
        // Other pages and the tree above them are not this page's objects
        // (an object typed as a page counts too, as every reader of the
        // layout sees it as one).
        if (graph.has(i, Graph::page_tree) || typed_page_or_node(object)) continue;
        if (graph.has(i, Graph::document_level)) {
            if (!graph.has(i, Graph::form)) return std::unexpected(alias);
            dropped_form = true;
            continue;
        }
        closure.push_back(i);
        QTRY_VOID(refs(object, queue));
    }
    return closure;
}

CosResult<ContentSpan> content_span(const Graph& graph, std::uint32_t page_index,
                                    const std::vector<std::uint32_t>& section_objects,
                                    const std::vector<std::uint32_t>& section_of,
                                    std::uint32_t section,
                                    const std::vector<std::uint64_t>& lengths) {
    const Dict* dict = graph.objects[page_index]->dict_or_stream_dict();
    if (!dict) return std::unexpected(CosError::not_dictionary(graph.refs[page_index]));
    const Object* contents = dict->get("Contents");
    if (!contents) return ContentSpan{};

    // Breadth first over the /Contents value: streams are the content,
    // arrays are walked, nulls are nothing, anything else is refused.
    std::unordered_set<std::uint32_t> seen;
    std::unordered_set<std::uint32_t> marked;
    std::deque<const Object*> queue{contents};
    while (!queue.empty()) {
        const Object* o = queue.front();
        queue.pop_front();
        switch (o->type()) {
        case Object::Type::Null: break;
        case Object::Type::Array:
            for (const Object& e : *o->as_array()) queue.push_back(&e);
            break;
        case Object::Type::Reference: {
            const auto found = graph.find(*o->as_ref());
            if (!found) return std::unexpected(error("object classification is incomplete"));
            const Object& target = *graph.objects[*found];
            if (!seen.insert(*found).second) {
                if (target.as_array())
                    return std::unexpected(error("cyclic or repeated indirect Contents array"));
                break;
            }
            if (seen.size() > max_content_references)
                return std::unexpected(error("excessive content references"));
            if (target.as_stream()) {
                if (section_of[*found] != section)
                    return std::unexpected(error(
                        "shared page content streams are not supported by fast web view yet"));
                marked.insert(*found);
            } else if (const Array* a = target.as_array()) {
                for (const Object& e : *a) queue.push_back(&e);
            } else {
                return std::unexpected(bad_contents());
            }
            break;
        }
        default: return std::unexpected(bad_contents());
        }
    }
    if (marked.empty()) return ContentSpan{};

    std::uint64_t at = 0;
    std::optional<std::uint64_t> first;
    std::uint64_t last_end = 0;
    for (std::uint32_t i : section_objects) {
        const std::uint64_t length = lengths[i];
        if (marked.contains(i)) {
            if (!first) first = at;
            last_end = at + length;
        }
        at += length;
    }
    if (!first) return std::unexpected(error("missing page object"));
    return ContentSpan{*first, last_end - *first};
}

} // namespace quillery::cos::linearized
