#include "cos/vo_linearized_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/vo_linearized_writer_hints.hpp"
#include "cos/vo_linearized_writer_objects.hpp"
#include "cos/vo_linearized_writer_pages.hpp"
#include "cos/writer.hpp"

namespace quillery::cos {

namespace linearized {

namespace {

// The keys a cross-reference stream dictionary brings into a trailer, and
// the trailer's own section keys: the new trailer gets its own.
constexpr std::array<std::string_view, 9> section_keys = {
    "Size", "Prev", "XRefStm", "Type", "W", "Index", "Length", "Filter", "DecodeParms"};

// Room for the fixed texts around the objects: the parameter dictionary, the
// section headers, the trailers and the footers.
constexpr std::uint64_t layout_slack = 4096;
// Room per object number for its cross-reference entries and wrapper.
constexpr std::uint64_t bytes_per_number = 40;

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t no_offset = std::numeric_limits<std::uint64_t>::max();

// The comment line after the header: bytes above 127 mark the file binary.
constexpr std::string_view binary_comment = "%\xE2\xE3\xCF\xD3\n";

void put(ByteVector& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

CosError out_of_memory() {
    return error("not enough memory to linearize this document");
}

CosError alias() {
    return error("a document-level object is also a page dependency; this alias is not supported "
                 "by fast web view yet");
}

CosError incomplete() {
    return error("object classification is incomplete");
}

// The version of the new header: linearization came with PDF 1.2.
CosResult<std::string> header_version(const std::string& version) {
    if (version == "1.0" || version == "1.1" || version == "1.2") return std::string("1.2");
    constexpr std::array<std::string_view, 6> kept = {"1.3", "1.4", "1.5", "1.6", "1.7", "2.0"};
    if (std::find(kept.begin(), kept.end(), version) != kept.end()) return version;
    return std::unexpected(error("unrecognized PDF header version"));
}

struct Parameters {
    std::uint32_t num = 0;
    std::uint64_t file_length = 0; // /L
    std::uint64_t hint_offset = 0; // /H
    std::uint64_t hint_length = 0;
    bool overflow = false; // /H has a second pair
    std::uint64_t overflow_offset = 0;
    std::uint64_t overflow_length = 0;
    std::uint32_t first_page = 0;       // /O
    std::uint64_t first_page_end = 0;   // /E
    std::uint64_t pages = 0;            // /N
    std::uint64_t main_first_entry = 0; // /T
};

void parameters(ByteVector& out, const Parameters& p) {
    put(out, fmt::format("{} 0 obj\n<</Linearized 1 /L {:010} /H [{:010} {:010}", p.num,
                         p.file_length, p.hint_offset, p.hint_length));
    if (p.overflow) put(out, fmt::format(" {:010} {:010}", p.overflow_offset, p.overflow_length));
    put(out, fmt::format("] /O {:010} /E {:010} /N {:010} /T {:010}>>\nendobj\n", p.first_page,
                         p.first_page_end, p.pages, p.main_first_entry));
}

// The first-page section: entries for `first` and the `count` numbers after
// it, then the trailer (its text without the closing ">>") with /Prev.
void first_table(ByteVector& out, std::uint32_t first, std::uint32_t count,
                 const std::vector<std::uint64_t>* offsets, ByteSpan open_trailer,
                 std::uint64_t prev) {
    put(out, fmt::format("xref\n{} {}\n", first, count));
    for (std::uint64_t n = first; n < std::uint64_t{first} + count; ++n) {
        const std::uint64_t at = offsets && (*offsets)[n] != no_offset ? (*offsets)[n] : 0;
        put(out, fmt::format("{:010} 00000 n \n", at));
    }
    put(out, "trailer\n");
    out.insert(out.end(), open_trailer.begin(), open_trailer.end());
    put(out, fmt::format("/Prev {:010}>>\nstartxref\n0\n%%EOF\n", prev));
}

// Copies `text` over the same number of bytes at `at`.
CosResult<void> patch(ByteVector& out, std::uint64_t at, const ByteVector& text,
                      std::uint64_t expected, std::string_view what) {
    if (text.size() != expected)
        return std::unexpected(error(fmt::format("{} relocation changed size", what)));
    if (at > out.size() || text.size() > out.size() - at)
        return std::unexpected(error(fmt::format("{} relocation bounds", what)));
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return {};
}

CosResult<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b, std::string_view message) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::unexpected(error(std::string(message)));
    return sum;
}

// Every object reachable from the trailer, ascending by reference; each is
// loaded once here and kept for the rest of the write.
CosResult<Graph> reach(const Document& copy, const Dict& trailer) {
    ObjectReader reader(copy);
    std::map<ObjRef, SharedObject> found;
    std::deque<ObjRef> queue;
    QTRY_VOID(refs(Object(trailer), queue));
    while (!queue.empty()) {
        const ObjRef ref = queue.front();
        queue.pop_front();
        if (found.contains(ref)) continue;
        if (found.size() >= max_reachable_objects)
            return std::unexpected(error("too many reachable objects (limit 1000000)"));
        if (reader.document().generation(ref.num) != ref.generation)
            return std::unexpected(mismatched_generation(ref));
        SharedObject object = QTRY(reader.try_get(ref.num));
        if (const Dict* d = object->dict_or_stream_dict(); d && is_signature(*d))
            return std::unexpected(signed_document());
        QTRY_VOID(refs(*object, queue));
        found.emplace(ref, std::move(object));
    }
    Graph graph;
    graph.refs.reserve(found.size());
    graph.objects.reserve(found.size());
    graph.index.reserve(found.size());
    for (auto& [ref, object] : found) {
        graph.index.emplace(ref, static_cast<std::uint32_t>(graph.refs.size()));
        graph.refs.push_back(ref);
        graph.objects.push_back(std::move(object));
    }
    graph.flags.assign(graph.refs.size(), 0);
    return graph;
}

// What the layout is made of: the objects of each part in file order.
struct Plan {
    std::vector<std::uint32_t> document_level;        // catalog first
    std::vector<std::vector<std::uint32_t>> closures; // per page, page first
    std::vector<std::vector<std::uint32_t>> sections; // per page, page first
    std::vector<std::uint32_t> shared;
    std::vector<std::uint32_t> remaining;
    std::vector<std::uint32_t> section_of; // per graph object; `none` outside sections
};

// The catalog, its opening entries and every object the interactive form
// reaches, in that order.
CosResult<bool> document_level(Graph& graph, ObjRef catalog_ref, const Dict& catalog,
                               std::vector<std::uint32_t>& list) {
    const auto add = [&](ObjRef r) -> CosResult<void> {
        const auto i = graph.find(r);
        if (!i) return std::unexpected(incomplete());
        if (!graph.has(*i, Graph::document_level)) {
            graph.flags[*i] |= Graph::document_level;
            list.push_back(*i);
        }
        return {};
    };
    QTRY_VOID(add(catalog_ref));
    for (std::string_view key : {"ViewerPreferences", "PageMode", "OpenAction", "AcroForm"})
        if (const auto r = catalog.reference(key)) QTRY_VOID(add(*r));

    // Whether the form reaches a catalog: a page that reaches the form then
    // depends on everything the catalog holds, which no page section can.
    bool reaches_catalog = false;
    const Object* form = catalog.get("AcroForm");
    if (!form) return reaches_catalog;
    std::deque<ObjRef> queue;
    QTRY_VOID(refs(*form, queue));
    std::size_t visited = 0;
    while (!queue.empty()) {
        const ObjRef ref = queue.front();
        queue.pop_front();
        const auto found = graph.find(ref);
        if (!found) return std::unexpected(incomplete());
        const std::uint32_t i = *found;
        if (graph.has(i, Graph::form)) continue;
        const Object& object = *graph.objects[i];
        if (ref == catalog_ref || typed_catalog(object)) {
            reaches_catalog = true;
            continue;
        }
        if (graph.has(i, Graph::page_tree) || typed_page_or_node(object)) continue;
        graph.flags[i] |= Graph::form;
        if (++visited > max_form_dependencies)
            return std::unexpected(error("excessive form dependencies"));
        QTRY_VOID(add(ref));
        QTRY_VOID(refs(object, queue));
    }
    return reaches_catalog;
}

// An interactive form given as something other than a dictionary cannot be
// placed before the first page the way readers of the layout expect.
CosResult<void> check_form(const Document& copy, const Dict& catalog) {
    const Object* form = catalog.get("AcroForm");
    if (!form) return {};
    const CosError bad = error("AcroForm is not a dictionary");
    if (const auto r = form->as_ref()) {
        const SharedObject o = QTRY(copy.try_get(r->num));
        if (!o->as_dict()) return std::unexpected(bad);
        return {};
    }
    if (!form->as_dict()) return std::unexpected(bad);
    return {};
}

CosResult<void> classify(const Graph& graph, const PageTree& tree, bool form_reaches_catalog,
                         Plan& plan) {
    const std::size_t n = graph.size();
    std::vector<std::uint32_t> marks(n, none);
    std::vector<std::uint32_t> counts(n, 0);
    std::uint64_t relationships = 0;
    bool dropped_form = false;
    plan.closures.reserve(tree.pages.size());
    for (std::size_t p = 0; p < tree.pages.size(); ++p) {
        const auto page = graph.find(tree.pages[p]);
        if (!page) return std::unexpected(incomplete());
        std::vector<std::uint32_t> closure =
            QTRY(page_closure(graph, static_cast<std::uint32_t>(p), *page, marks, dropped_form));
        relationships += closure.size();
        if (relationships > max_page_relationships)
            return std::unexpected(
                error("fast web view exceeds the 1000000 page-object relationship budget"));
        for (std::uint32_t i : closure) ++counts[i];
        plan.closures.push_back(std::move(closure));
    }
    if (form_reaches_catalog && dropped_form) return std::unexpected(alias());
    if (plan.closures.empty()) return std::unexpected(error("missing first page"));

    plan.section_of.assign(n, none);
    plan.sections.resize(plan.closures.size());
    plan.sections[0] = plan.closures[0];
    for (std::uint32_t i : plan.sections[0]) plan.section_of[i] = 0;
    for (std::size_t p = 1; p < plan.closures.size(); ++p) {
        for (std::uint32_t i : plan.closures[p]) {
            if (plan.section_of[i] == 0 || counts[i] != 1) continue;
            plan.sections[p].push_back(i);
            plan.section_of[i] = static_cast<std::uint32_t>(p);
        }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (graph.has(i, Graph::document_level) || plan.section_of[i] == 0) continue;
        if (counts[i] >= 2) plan.shared.push_back(i);
        if (counts[i] == 0) plan.remaining.push_back(i);
    }
    return {};
}

CosResult<ByteVector> write(const Document& document, const WriteOptions& options) {
    if (document.decode_limit() < max_decoded_size) return std::unexpected(CosError::read_only());
    if (document.reading_handler() || document.writing_handler() ||
        document.trailer().contains("Encrypt"))
        return std::unexpected(
            error("encrypted documents are not supported; protection will not be removed"));

    // A copy with caches of its own takes the date and the explicit page tree.
    Document copy = ObjectReader(document).document();
    stamp_mod_date(copy, options);

    const auto root = copy.trailer().reference("Root");
    if (!root) return std::unexpected(error("missing document catalog"));
    const Dict catalog = QTRY(dictionary(copy, *root));
    // Readers of the layout find the catalog by its type.
    if (catalog.name("Type") != std::optional<std::string_view>("Catalog"))
        return std::unexpected(error("Root is not a Catalog"));
    const auto pages_root = catalog.reference("Pages");
    if (!pages_root) return std::unexpected(error("missing page tree"));
    PageTree tree;
    QTRY_VOID(materialize_pages(copy, *pages_root, std::nullopt, Dict{}, tree, 0));
    if (tree.pages.empty())
        return std::unexpected(error("a document with no pages cannot be linearized"));

    QTRY_VOID(check_open_action(copy, catalog, tree.pages.front()));
    if (catalog.contains("Threads"))
        return std::unexpected(error("article threads are not supported by fast web view yet"));
    if (catalog.name("PageMode") == std::optional<std::string_view>("UseOutlines"))
        return std::unexpected(
            error("opening with the outline panel is not supported by fast web view yet"));
    QTRY_VOID(check_form(copy, catalog));

    Dict trailer = copy.trailer();
    for (std::string_view key : section_keys) trailer.remove(key);

    Graph graph = QTRY(reach(copy, trailer));
    for (const ObjRef& r : tree.nodes)
        if (const auto i = graph.find(r)) graph.flags[*i] |= Graph::page_tree;

    Plan plan;
    const bool form_reaches_catalog =
        QTRY(document_level(graph, *root, catalog, plan.document_level));
    QTRY_VOID(classify(graph, tree, form_reaches_catalog, plan));
    const std::size_t n = graph.size();
    const std::size_t pages = tree.pages.size();

    // Numbers: later pages' sections, shared and remaining objects from 1;
    // then the parameter dictionary, the document-level objects, the first
    // page's section and the hint streams.
    std::uint64_t later = plan.shared.size() + plan.remaining.size();
    for (std::size_t p = 1; p < pages; ++p) later += plan.sections[p].size();
    const std::uint32_t params_num = QTRY(number(later + 1));
    std::vector<std::uint32_t> new_num(n, 0);
    std::uint64_t next = 1;
    const auto assign = [&](const std::vector<std::uint32_t>& list) {
        for (std::uint32_t i : list) new_num[i] = static_cast<std::uint32_t>(next++);
    };
    for (std::size_t p = 1; p < pages; ++p) assign(plan.sections[p]);
    assign(plan.shared);
    assign(plan.remaining);
    next = std::uint64_t{params_num} + 1;
    assign(plan.document_level);
    assign(plan.sections[0]);
    const std::uint32_t hint_num = QTRY(number(next));
    const std::uint32_t first_page = new_num[plan.sections[0].front()];
    if (first_page == 0) return std::unexpected(error("unmapped first page"));

    Renumbering map;
    map.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (new_num[i] == 0) return std::unexpected(incomplete());
        map.emplace(graph.refs[i], new_num[i]);
    }

    // Each object encoded once, within a budget tested against size bounds
    // before any text is made.
    std::uint64_t budget = QTRY(encoded_bound(Object(trailer)));
    std::vector<ByteVector> encoded(n);
    std::vector<std::uint64_t> lengths(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Object renamed = QTRY(rename(*graph.objects[i], map));
        const std::uint64_t bound = QTRY(encoded_bound(renamed));
        budget = QTRY(checked_add(budget, bound + 32, "encoded size overflow"));
        if (budget > max_encoded_budget)
            return std::unexpected(
                error("fast web view exceeds the 256 MiB encoded-object memory budget"));
        try {
            encoded[i].reserve(bound + 32);
        } catch (const std::bad_alloc&) {
            return std::unexpected(out_of_memory());
        }
        write_indirect(new_num[i], 0, renamed, encoded[i]);
        lengths[i] = encoded[i].size();
    }

    const auto sum_lengths =
        [&](const std::vector<std::uint32_t>& list) -> CosResult<std::uint32_t> {
        std::uint64_t total = 0;
        for (std::uint32_t i : list) total = QTRY(checked_add(total, lengths[i], "file too large"));
        return number(total);
    };

    HintInput hint_input;
    hint_input.page_objects.reserve(pages);
    for (const auto& section : plan.sections) {
        hint_input.page_objects.push_back(section.size());
        hint_input.page_lengths.push_back(QTRY(sum_lengths(section)));
    }

    // Shared identifiers: the first page's objects, then the shared objects.
    std::vector<std::uint32_t> identifiers = plan.sections[0];
    identifiers.insert(identifiers.end(), plan.shared.begin(), plan.shared.end());
    std::vector<std::uint32_t> id_of(n, none);
    for (std::size_t k = 0; k < identifiers.size(); ++k)
        id_of[identifiers[k]] = static_cast<std::uint32_t>(k);
    hint_input.shared_refs.resize(pages);
    for (std::size_t p = 1; p < pages; ++p)
        for (std::uint32_t i : plan.closures[p])
            if (id_of[i] != none) hint_input.shared_refs[p].push_back(id_of[i]);
    plan.closures = {};

    for (std::size_t p = 0; p < pages; ++p) {
        const ContentSpan span =
            QTRY(content_span(graph, plan.sections[p].front(), plan.sections[p], plan.section_of,
                              static_cast<std::uint32_t>(p), lengths));
        hint_input.content_offsets.push_back(QTRY(number(span.offset)));
        hint_input.content_lengths.push_back(QTRY(number(span.length)));
    }
    graph.objects = {};
    for (std::uint32_t i : identifiers)
        hint_input.group_lengths.push_back(QTRY(number(lengths[i])));
    hint_input.first_page_entries = plan.sections[0].size();

    const HintData first_hints = QTRY(hints(hint_input));
    const bool overflow = first_hints.data.size() > max_primary_hint_bytes;
    const std::uint64_t size = std::uint64_t{hint_num} + (overflow ? 2 : 1);
    if (size > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(error("too many output objects"));

    ensure_id(trailer, options.id_seed, document.bytes(), first_hints.data);
    Object renamed_trailer = QTRY(rename(Object(trailer), map));
    Dict* output_trailer = renamed_trailer.as_dict();
    if (!output_trailer) return std::unexpected(error("invalid output trailer"));
    output_trailer->set("Size", Object(size));
    ByteVector open_trailer;
    write_dict(*output_trailer, open_trailer);
    open_trailer.resize(open_trailer.size() - 2); // without ">>"

    const std::string version = QTRY(header_version(copy.version()));
    const std::string header = fmt::format("%PDF-{}\n{}", version, binary_comment);

    std::uint64_t reservation = QTRY(checked_add(header.size(), budget, "output size overflow"));
    reservation = QTRY(checked_add(reservation, first_hints.data.size(), "output size overflow"));
    reservation = QTRY(checked_add(reservation, bytes_per_number * size, "output size overflow"));
    if (reservation > std::numeric_limits<std::uint64_t>::max() - layout_slack)
        return std::unexpected(error("output size overflow"));
    reservation += layout_slack;
    ByteVector out;
    try {
        out.reserve(reservation);
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    } catch (const std::length_error&) {
        return std::unexpected(out_of_memory());
    }

    // Layout with placeholders.
    std::vector<std::uint64_t> offsets(size, no_offset);
    const auto append = [&](std::uint32_t i) -> CosResult<void> {
        if (new_num[i] == 0) return std::unexpected(error("unmapped object"));
        if (encoded[i].empty()) return std::unexpected(error("unencoded object"));
        offsets[new_num[i]] = out.size();
        out.insert(out.end(), encoded[i].begin(), encoded[i].end());
        encoded[i] = ByteVector();
        return {};
    };
    put(out, header);
    Parameters params;
    params.num = params_num;
    params.overflow = overflow;
    params.first_page = first_page;
    params.pages = pages;
    const std::uint64_t params_at = out.size();
    offsets[params_num] = params_at;
    parameters(out, params);
    const std::uint64_t params_length = out.size() - params_at;

    const std::uint64_t first_xref_at = out.size();
    const auto first_count = static_cast<std::uint32_t>(size - params_num);
    first_table(out, params_num, first_count, nullptr, open_trailer, 0);
    const std::uint64_t first_xref_length = out.size() - first_xref_at;

    for (std::uint32_t i : plan.document_level) QTRY_VOID(append(i));

    const std::size_t primary_bytes = std::min(first_hints.data.size(), max_primary_hint_bytes);
    const std::uint64_t hint_at = out.size();
    offsets[hint_num] = hint_at;
    const ByteVector primary = hint_stream(
        hint_num, ByteSpan(first_hints.data).first(primary_bytes), first_hints.shared_offset);
    out.insert(out.end(), primary.begin(), primary.end());
    const std::uint64_t hint_length = primary.size();

    const std::uint64_t first_page_at = out.size();
    for (std::uint32_t i : plan.sections[0]) QTRY_VOID(append(i));
    const std::uint64_t first_page_end = out.size();
    for (std::size_t p = 1; p < pages; ++p)
        for (std::uint32_t i : plan.sections[p]) QTRY_VOID(append(i));
    const std::uint64_t shared_at = out.size();
    for (std::uint32_t i : plan.shared) QTRY_VOID(append(i));
    for (std::uint32_t i : plan.remaining) QTRY_VOID(append(i));

    // The hint tables with the locations now known (they disregard the
    // primary hint stream, as readers of the tables expect).
    hint_input.first_page_location = QTRY(number(first_page_at - hint_length));
    if (!plan.shared.empty()) {
        hint_input.first_shared_number = new_num[plan.shared.front()];
        hint_input.first_shared_location = QTRY(number(shared_at - hint_length));
    }
    const HintData final_hints = QTRY(hints(hint_input));
    if (final_hints.data.size() < primary_bytes) return std::unexpected(error("hint bounds"));
    if (final_hints.data.size() != first_hints.data.size())
        return std::unexpected(error("hint relocation changed size"));
    QTRY_VOID(patch(out, hint_at,
                    hint_stream(hint_num, ByteSpan(final_hints.data).first(primary_bytes),
                                final_hints.shared_offset),
                    hint_length, "hint"));

    if (overflow) {
        params.overflow_offset = out.size();
        offsets[hint_num + 1] = out.size();
        const ByteVector rest = hint_stream(
            hint_num + 1, ByteSpan(final_hints.data).subspan(primary_bytes), std::nullopt);
        out.insert(out.end(), rest.begin(), rest.end());
        params.overflow_length = rest.size();
    }

    // The main section: object 0 and the numbers before the parameter
    // dictionary.
    const std::uint64_t main_xref_at = out.size();
    put(out, fmt::format("xref\n0 {}\n", params_num));
    params.main_first_entry = out.size() - 1;
    put(out, "0000000000 65535 f \n");
    for (std::uint32_t k = 1; k < params_num; ++k) {
        if (offsets[k] == no_offset) return std::unexpected(error("missing main xref entry"));
        put(out, fmt::format("{:010} 00000 n \n", offsets[k]));
    }
    put(out,
        fmt::format("trailer\n<</Size {}>>\nstartxref\n{}\n%%EOF\n", params_num, first_xref_at));

    params.file_length = QTRY(number(out.size()));
    params.hint_offset = hint_at;
    params.hint_length = hint_length;
    params.first_page_end = first_page_end;
    ByteVector final_params;
    parameters(final_params, params);
    QTRY_VOID(patch(out, params_at, final_params, params_length, "parameter"));
    ByteVector final_table;
    first_table(final_table, params_num, first_count, &offsets, open_trailer, main_xref_at);
    QTRY_VOID(patch(out, first_xref_at, final_table, first_xref_length, "xref"));
    out.shrink_to_fit();
    return out;
}

} // namespace

} // namespace linearized

CosResult<ByteVector> write_linearized(const Document& document, const WriteOptions& options) {
    return linearized::write(document, options);
}

} // namespace quillery::cos
