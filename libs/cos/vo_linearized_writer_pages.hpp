// The page side of the linearized writer: the page tree made explicit (every
// page carries its inheritable attributes, no node keeps them), the open
// action test, the objects each page needs (its closure) and where a page's
// content streams lie inside its section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"

namespace quillery::cos::linearized {

// Page-tree walks visit at most this many nodes: a hostile tree must not
// exhaust memory or time.
inline constexpr std::size_t max_page_tree_nodes = 1'000'000;
// One page's closure visits at most this many references.
inline constexpr std::size_t max_page_dependencies = 1'000'000;
// One page's /Contents reaches at most this many distinct references.
inline constexpr std::size_t max_content_references = 1'000'000;

struct PageTree {
    std::vector<ObjRef> pages;        // the leaves in document order
    std::unordered_set<ObjRef> nodes; // every node and page visited
};

// Walks the tree below `node` depth first in /Kids order. Each page gets the
// /Resources, /MediaBox, /CropBox and /Rotate it inherits (and an empty
// /Resources when none), each node loses them; both are stored in `document`
// as edits. Parents, counts and types are verified on the way.
CosResult<void> materialize_pages(Document& document, ObjRef node, std::optional<ObjRef> parent,
                                  const Dict& inherited, PageTree& tree, std::size_t depth);

// Accepts no /OpenAction, a non-GoTo action, or a destination naming the
// first page; refuses every other destination.
CosResult<void> check_open_action(Document& document, const Dict& catalog,
                                  std::optional<ObjRef> first_page);

// Whether the object is a dictionary or stream whose /Type is one of these.
bool typed_page_or_node(const Object& object);
bool typed_catalog(const Object& object);

// The objects reachable from the trailer, ascending by reference, with what
// the writer learns about each.
struct Graph {
    enum Flag : std::uint8_t {
        page_tree = 1,      // a page-tree node or a page
        document_level = 2, // placed before the first page
        form = 4,           // reached from /AcroForm
    };
    std::vector<ObjRef> refs;
    std::vector<SharedObject> objects;
    std::vector<std::uint8_t> flags;
    std::unordered_map<ObjRef, std::uint32_t> index;

    std::size_t size() const { return refs.size(); }
    std::optional<std::uint32_t> find(ObjRef ref) const {
        const auto it = index.find(ref);
        if (it == index.end()) return std::nullopt;
        return it->second;
    }
    bool has(std::uint32_t i, Flag f) const { return (flags[i] & f) != 0; }
};

// The objects the page needs, breadth first from the page itself (first),
// without its /Parent and /Thumb, stopping at pages and page-tree nodes and
// at document-level form objects (`dropped_form` is then set). `marks` holds
// one entry per graph object; the entries of this page's objects become
// `page`, which must differ from every earlier call's.
CosResult<std::vector<std::uint32_t>> page_closure(const Graph& graph, std::uint32_t page_index,
                                                   std::uint32_t page,
                                                   std::vector<std::uint32_t>& marks,
                                                   bool& dropped_form);

struct ContentSpan {
    std::uint64_t offset = 0; // from the page's first object to its first content stream
    std::uint64_t length = 0; // from there to the end of its last content stream
};

// Where the page's content streams lie in its section. Every content stream
// must belong to the section (`section_of` names the section of each graph
// object, `section` its number); `lengths` are the encoded lengths.
CosResult<ContentSpan> content_span(const Graph& graph, std::uint32_t page_index,
                                    const std::vector<std::uint32_t>& section_objects,
                                    const std::vector<std::uint32_t>& section_of,
                                    std::uint32_t section,
                                    const std::vector<std::uint64_t>& lengths);

} // namespace quillery::cos::linearized
