#include "cos/vo_linearization_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>

#include "base/result.hpp"
#include "cos/vo_linearization_check_dependencies.hpp"

namespace quillery::cos {

namespace linearization {

namespace {

constexpr std::string_view startxref_keyword = "startxref";
constexpr std::string_view eof_marker = "%%EOF";
constexpr std::uint64_t max_object_number = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t max_generation = std::numeric_limits<std::uint16_t>::max();

// The bytes as text, invalid UTF-8 sequences replaced.
std::string as_text(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const utf8::Step step = utf8::next(bytes, i);
        utf8::append(out, step.cp);
        i += step.length;
    }
    return out;
}

// A non-negative whole number: an integer, or a finite real without fraction.
std::optional<std::uint64_t> whole(const Object& value) {
    if (value.type() == Object::Type::Integer) {
        const std::int64_t v = std::get<std::int64_t>(value.variant());
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    if (value.type() == Object::Type::Real) {
        const double d = std::get<double>(value.variant());
        if (!(d >= 0)) return std::nullopt;
        const auto v = whole_number(d);
        if (!v) return std::nullopt;
        return static_cast<std::uint64_t>(*v);
    }
    return std::nullopt;
}

bool only_white(ByteSpan file, std::uint64_t from, std::uint64_t to) {
    return std::all_of(file.begin() + static_cast<std::ptrdiff_t>(from),
                       file.begin() + static_cast<std::ptrdiff_t>(to), is_white);
}

// The last "startxref" of the file.
std::optional<std::uint64_t> last_startxref(ByteSpan file) {
    const std::string_view text = base::as_chars(file);
    const std::size_t at = text.rfind(startxref_keyword);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

} // namespace

CosResult<Xref> read_xref(ByteSpan file, std::uint64_t offset) {
    const auto not_here = [] {
        return std::unexpected(
            bad("expected a classic cross-reference table at its declared offset"));
    };
    if (offset > file.size() || file.size() - offset < 4) return not_here();
    if (base::as_chars(file.subspan(static_cast<std::size_t>(offset), 4)) != "xref")
        return not_here();
    Lexer lex(file, static_cast<std::size_t>(offset));
    if (!lex.eat_keyword("xref")) return not_here();

    Xref xref;
    bool any_entry = false;
    if (!lex.eat_keyword("trailer")) {
        for (;;) {
            const std::uint64_t first = QTRY(integer(lex));
            const std::uint64_t count = QTRY(integer(lex));
            if (count == 0 || count > file.size())
                return std::unexpected(bad("invalid cross-reference subsection size"));
            ++xref.subsections;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t num = QTRY(add(first, i));
                if (num > max_object_number)
                    return std::unexpected(bad("object number exceeds 32 bits"));
                lex.skip_white();
                if (!any_entry) xref.first_entry = lex.position();
                any_entry = true;
                const std::uint64_t entry_offset = QTRY(integer(lex));
                const std::uint64_t generation = QTRY(integer(lex));
                if (generation > max_generation)
                    return std::unexpected(bad("invalid xref generation"));
                lex.skip_white();
                const std::string_view type = lex.token();
                const auto n = static_cast<std::uint32_t>(num);
                if (xref.in_use.contains(n) || xref.free.contains(n))
                    return std::unexpected(bad("duplicate cross-reference entry"));
                if (type == "f") {
                    if (n == 0 && (entry_offset != 0 || generation != max_generation))
                        return std::unexpected(bad("invalid object-zero free-list entry"));
                    xref.free.insert(n);
                } else if (type == "n") {
                    if (n == 0 || entry_offset >= file.size())
                        return std::unexpected(bad("invalid in-use cross-reference entry"));
                    xref.in_use.emplace(
                        n, Entry{entry_offset, static_cast<std::uint16_t>(generation)});
                } else {
                    return std::unexpected(bad("invalid cross-reference entry flag"));
                }
            }
            if (lex.eat_keyword("trailer")) break;
        }
    }
    Object trailer = QTRY(lex.object_depth(0));
    Dict* dict = trailer.as_dict();
    if (!dict) return std::unexpected(bad("cross-reference trailer is not a dictionary"));
    if (!any_entry) return std::unexpected(bad("empty cross-reference table"));
    xref.trailer = std::move(*dict);
    xref.end = lex.position();
    return xref;
}

CosResult<std::uint64_t> number(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    if (value) {
        if (const auto v = whole(*value)) return *v;
    }
    return std::unexpected(bad(fmt::format("missing or invalid /{}", as_text(key))));
}

CosResult<const Array*> tree_kids(const ObjectTable& table, const Dict& node) {
    const Object* kids = node.get("Kids");
    if (!kids) return std::unexpected(bad("Pages has no Kids array"));
    if (const Array* direct = kids->as_array()) return direct;
    if (const auto ref = kids->as_ref()) {
        const Record* rec = QTRY(record(table, *ref));
        if (const Array* indirect = rec->object.as_array()) return indirect;
    }
    return std::unexpected(bad("Pages Kids is not an array"));
}

CosResult<std::vector<ObjRef>> pages(const ObjectTable& table, ObjRef catalog_ref) {
    const Dict* catalog = QTRY(dictionary(table, catalog_ref));
    if (catalog->name("Type") != std::optional<std::string_view>("Catalog"))
        return std::unexpected(bad("Root is not a Catalog"));
    const auto root = catalog->reference("Pages");
    if (!root) return std::unexpected(bad("catalog has no page tree"));

    struct Item {
        ObjRef node;
        std::optional<ObjRef> parent;
        bool expanded = false;
    };
    std::vector<Item> stack{{*root, std::nullopt, false}};
    std::set<ObjRef> visited;
    std::map<ObjRef, std::uint64_t> leaves;
    std::vector<ObjRef> list;
    // Every item stands for a node of the file, pushed at most twice.
    const std::uint64_t stack_limit = 2 * static_cast<std::uint64_t>(table.size());
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const Dict* node = QTRY(dictionary(table, item.node));
        if (item.expanded) {
            const Array* kids = QTRY(tree_kids(table, *node));
            std::uint64_t sum = 0;
            for (const Object& kid : *kids) sum = QTRY(add(sum, leaves[*kid.as_ref()]));
            const std::uint64_t count = QTRY(number(*node, "Count"));
            if (count != sum)
                return std::unexpected(
                    bad("page-tree Count differs from actual descendant leaf count"));
            leaves[item.node] = sum;
            continue;
        }
        if (!visited.insert(item.node).second)
            return std::unexpected(bad("cyclic or repeated page-tree node"));
        const Object* parent = node->get("Parent");
        const bool parent_ok = item.parent ? parent && parent->as_ref() == item.parent : !parent;
        if (!parent_ok)
            return std::unexpected(
                bad("page-tree Parent disagrees with its actual containing node"));
        const auto type = node->name("Type");
        if (type == std::optional<std::string_view>("Page")) {
            if (!item.parent) return std::unexpected(bad("page-tree root must be a Pages node"));
            list.push_back(item.node);
            leaves[item.node] = 1;
        } else if (type == std::optional<std::string_view>("Pages")) {
            for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
                if (node->contains(key))
                    return std::unexpected(
                        bad("linearized page-tree nodes retain inheritable page attributes"));
            }
            const Array* kids = QTRY(tree_kids(table, *node));
            stack.push_back({item.node, item.parent, true});
            for (auto kid = kids->rbegin(); kid != kids->rend(); ++kid) {
                const auto ref = kid->as_ref();
                if (!ref) return std::unexpected(bad("nonreference page-tree child"));
                stack.push_back({*ref, item.node, false});
            }
        } else {
            return std::unexpected(bad("invalid page-tree node type"));
        }
        if (stack.size() > stack_limit) return std::unexpected(bad("oversized page tree"));
    }
    return list;
}

CosResult<void> explicit_attributes(const ObjectTable& table, ObjRef page) {
    const Dict* dict = QTRY(dictionary(table, page));
    if (!dict->contains("MediaBox") || !dict->contains("Resources"))
        return std::unexpected(bad("each page must explicitly contain MediaBox and Resources"));
    return {};
}

namespace {

struct HintPair {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The (offset, length) pairs of /H: one for the primary hint stream, a
// second for the overflow hint stream.
CosResult<std::vector<HintPair>> hint_ranges(const Dict& params) {
    const Object* h = params.get("H");
    const Array* array = h ? h->as_array() : nullptr;
    if (!array) return std::unexpected(bad("missing /H hint ranges"));
    if (array->size() != 2 && array->size() != 4)
        return std::unexpected(bad("/H must contain two or four integers"));
    std::vector<std::uint64_t> values;
    for (const Object& element : *array) {
        const auto v = whole(element);
        if (!v) return std::unexpected(bad("invalid /H integer"));
        values.push_back(*v);
    }
    std::vector<HintPair> pairs;
    for (std::size_t i = 0; i < values.size(); i += 2) pairs.push_back({values[i], values[i + 1]});
    return pairs;
}

// The state of one check that the hint and page steps read.
struct Layout {
    Xref first;
    Xref main;
    std::uint64_t first_page_end = 0; // /E
    std::uint64_t main_offset = 0;    // /Prev
    ObjectTable table;
    PositionTable positions;
};

// Reads one hint stream named by /H and appends its decoded data; the
// primary stream also gives /S, the shared object hint table's offset.
CosResult<const Record*> read_hint_stream(const Layout& layout, const HintPair& pair, bool primary,
                                          ByteVector& hint_data, std::uint64_t& shared_offset) {
    const auto at = layout.positions.find(pair.offset);
    if (at == layout.positions.end())
        return std::unexpected(bad("/H does not begin at an indirect object"));
    const Record* rec = at->second;
    const Stream* stream = rec->object.as_stream();
    if (!stream) return std::unexpected(bad("hint range is not a stream"));
    std::vector<ObjRef> refs;
    for (const auto& [key, value] : stream->dict) {
        if (key == "Length") continue;
        references(value, false, refs);
        if (!refs.empty())
            return std::unexpected(
                bad("hint dictionary values other than Length must be direct objects"));
    }
    std::uint64_t extent_end = rec->end;
    if (rec->length_ref) {
        const Record* length = QTRY(record(layout.table, *rec->length_ref));
        if (length->start != rec->end)
            return std::unexpected(
                bad("hint indirect length does not immediately follow its stream"));
        extent_end = length->end;
    }
    const std::uint64_t declared_end = QTRY(add(pair.offset, pair.length));
    if (declared_end != extent_end)
        return std::unexpected(bad("/H length omits or exceeds stream object overhead"));
    if (primary) {
        if (extent_end > layout.first_page_end || pair.offset <= layout.first.end ||
            !layout.first.in_use.contains(rec->num)) {
            return std::unexpected(bad("primary hint stream is outside first-page section"));
        }
        shared_offset = QTRY(number(stream->dict, "S"));
    } else if (extent_end > layout.main_offset || pair.offset < layout.first_page_end) {
        return std::unexpected(bad("overflow hint stream is outside final object section"));
    }

    const filters::Chain chain = stream->filters();
    if (stream->dict.contains("Filter")) {
        for (const auto& [filter, params] : chain) {
            if (filter.kind() == filters::Filter::Kind::Other)
                return std::unexpected(bad("unsupported hint stream filter"));
        }
    }
    const std::uint64_t room = max_hint_data - hint_data.size();
    const ByteSpan raw = stream->data.view();
    if (!chain.empty()) {
        auto decoded = filters::decode(chain, raw, room);
        if (!decoded)
            return std::unexpected(
                bad(fmt::format("invalid or oversized hint data: {}", decoded.error().text())));
        hint_data.insert(hint_data.end(), decoded->begin(), decoded->end());
    } else {
        if (raw.size() > room) return std::unexpected(bad("hint data exceeds the 32 MiB budget"));
        hint_data.insert(hint_data.end(), raw.begin(), raw.end());
    }
    return rec;
}

} // namespace

} // namespace linearization

CosResult<LinearizationSummary> check_linearization(ByteSpan file) {
    using namespace linearization;
    if (file.size() > max_linearized_input)
        return std::unexpected(bad("linearization checker input exceeds the 512 MiB budget"));
    if (file.size() < 5 || base::as_chars(file.subspan(0, 5)) != "%PDF-")
        return std::unexpected(CosError::not_pdf());
    const std::uint64_t size = file.size();

    // The parameter dictionary: the first object, within the first kilobyte,
    // with direct values only.
    Lexer header(file, 0);
    header.skip_white();
    const Record params = QTRY(read_record(file, header.position(), Entries{}));
    const Dict* pd = params.object.dict_or_stream_dict();
    if (!pd) return std::unexpected(bad("first indirect object is not a parameter dictionary"));
    const Object* version = pd->get("Linearized");
    const bool version_one =
        version &&
        ((version->type() == Object::Type::Integer &&
          std::get<std::int64_t>(version->variant()) == 1) ||
         (version->type() == Object::Type::Real && std::get<double>(version->variant()) == 1.0));
    if (!version_one || params.end > max_parameter_end) {
        return std::unexpected(
            bad("linearization dictionary must specify version 1 and end within 1024 bytes"));
    }
    {
        std::vector<ObjRef> refs;
        for (const auto& [key, value] : *pd) {
            references(value, false, refs);
            if (!refs.empty())
                return std::unexpected(bad("linearization parameters must be direct objects"));
        }
    }
    const std::uint64_t declared_length = QTRY(number(*pd, "L"));
    if (declared_length != size)
        return std::unexpected(
            bad("/L differs from actual file length; appended updates are not linearized"));
    const std::uint64_t page_count = QTRY(number(*pd, "N"));
    if (page_count == 0 || page_count > size) return std::unexpected(bad("invalid page count"));
    const std::uint32_t first_page = QTRY(object_number(QTRY(number(*pd, "O"))));
    const std::uint64_t first_page_end = QTRY(number(*pd, "E"));

    // The first-page table right behind the parameter dictionary.
    Layout layout;
    layout.first_page_end = first_page_end;
    layout.first = QTRY(read_xref(file, params.end));
    if (layout.first.subsections != 1 || !layout.first.free.empty())
        return std::unexpected(bad("first-page xref must be one in-use subsection"));
    if (layout.first.trailer.contains("Encrypt"))
        return std::unexpected(bad("encrypted hint validation is not supported"));
    layout.main_offset = QTRY(number(layout.first.trailer, "Prev"));
    if (!(layout.first.end < first_page_end && first_page_end < layout.main_offset))
        return std::unexpected(bad("invalid first-page/main-xref ordering"));

    // The main table: a full rewrite, found through /Prev and /T.
    layout.main = QTRY(read_xref(file, layout.main_offset));
    if (layout.main.trailer.contains("Prev") || layout.main.free != std::set<std::uint32_t>{0})
        return std::unexpected(
            bad("main xref must describe a full rewrite with only object zero free"));
    const std::uint64_t t = QTRY(number(*pd, "T"));
    if (t >= size || layout.main.first_entry < 1 || layout.main.first_entry - 1 != t ||
        !is_white(file[t])) {
        return std::unexpected(bad("/T is not the whitespace preceding the first main xref entry"));
    }

    // The footer names the first-page table and ends the file.
    const auto footer = last_startxref(file);
    if (!footer) return std::unexpected(bad("missing final startxref"));
    if (*footer < layout.main.end || !only_white(file, layout.main.end, *footer))
        return std::unexpected(bad("missing final cross-reference footer"));
    Lexer tail(file, static_cast<std::size_t>(*footer + startxref_keyword.size()));
    const std::uint64_t startxref = QTRY(integer(tail));
    if (startxref != params.end)
        return std::unexpected(bad("final startxref must point to the first-page xref"));
    std::uint64_t at = tail.position();
    while (at < size && is_white(file[at])) ++at;
    if (size - at < eof_marker.size() ||
        base::as_chars(file.subspan(static_cast<std::size_t>(at), eof_marker.size())) !=
            eof_marker ||
        !only_white(file, at + eof_marker.size(), size)) {
        return std::unexpected(bad("invalid final EOF marker"));
    }

    // Every object of both tables, read at its exact offset.
    Entries combined = layout.main.in_use;
    for (const auto& [num, entry] : layout.first.in_use) {
        if (!combined.emplace(num, entry).second)
            return std::unexpected(bad("first and main xrefs overlap"));
    }
    const std::uint64_t first_size = QTRY(number(layout.first.trailer, "Size"));
    const std::uint64_t main_size = QTRY(number(layout.main.trailer, "Size"));
    const std::uint64_t main_highest =
        layout.main.in_use.empty() ? 0 : layout.main.in_use.rbegin()->first;
    if (first_size < main_size || first_size != combined.size() + 1 ||
        main_size != main_highest + 1)
        return std::unexpected(bad("xref Size disagrees with combined entries"));
    // Extents of the records read so far, to refuse an overlap as soon as it
    // is read: nested objects could otherwise make each read span most of
    // the file.
    std::map<std::uint64_t, std::uint64_t> extents;
    const auto overlapping = [] { return std::unexpected(bad("overlapping indirect objects")); };
    for (const auto& [num, entry] : combined) {
        auto next = extents.upper_bound(entry.offset);
        if (next != extents.begin()) {
            const auto before = std::prev(next);
            if (before->first < entry.offset && before->second > entry.offset) return overlapping();
        }
        Record rec = QTRY(read_record(file, entry.offset, combined));
        if (rec.end > layout.main_offset ||
            (rec.start != params.start && rec.start < layout.first.end))
            return std::unexpected(bad("indirect object overlaps a cross-reference section"));
        if (rec.num != num || rec.generation != entry.generation)
            return std::unexpected(bad("xref entry disagrees with actual object header"));
        if (next != extents.end() && next->first < rec.end) return overlapping();
        extents.emplace(rec.start, rec.end);
        layout.table.emplace(num, std::move(rec));
    }
    const auto indexed = layout.table.find(params.num);
    if (indexed == layout.table.end() || indexed->second.start != params.start ||
        !layout.first.in_use.contains(params.num)) {
        return std::unexpected(bad("parameter dictionary is not indexed by first-page xref"));
    }
    for (const auto& [num, rec] : layout.table) layout.positions.emplace(rec.start, &rec);
    std::uint64_t previous_end = 0;
    for (const auto& [start, rec] : layout.positions) {
        if (start < previous_end) return overlapping();
        previous_end = rec->end;
    }

    // The hint streams and their tables.
    const std::vector<HintPair> ranges = QTRY(hint_ranges(*pd));
    ByteVector hint_data;
    ObjectSet hint_streams;
    std::uint64_t shared_offset = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Record* hint =
            QTRY(read_hint_stream(layout, ranges[i], i == 0, hint_data, shared_offset));
        hint_streams.insert(hint->num);
    }
    {
        auto kth = layout.table.rbegin();
        std::advance(kth, std::min(hint_streams.size(), layout.table.size()) - 1);
        if (kth->first != *hint_streams.begin())
            return std::unexpected(bad("hint streams must have the last object numbers"));
    }
    if (shared_offset > hint_data.size())
        return std::unexpected(bad("/S exceeds decoded hint stream"));
    const ByteSpan hint_bytes(hint_data);
    const PageHints page_table =
        QTRY(page_hints(hint_bytes.first(static_cast<std::size_t>(shared_offset)), page_count));
    const GroupHints group_table =
        QTRY(group_hints(hint_bytes.subspan(static_cast<std::size_t>(shared_offset))));

    // The catalog, the document prefix and the page tree.
    const auto root = layout.first.trailer.reference("Root");
    if (!root) return std::unexpected(bad("first trailer has no Root"));
    if (!layout.first.in_use.contains(root->num))
        return std::unexpected(bad("catalog is not indexed by the first-page xref"));
    if (const auto main_root = layout.main.trailer.reference("Root");
        main_root && *main_root != *root)
        return std::unexpected(bad("trailer Roots disagree"));
    const Dict* catalog = QTRY(dictionary(layout.table, *root));
    const ObjectSet forms = QTRY(form_prefix(layout.table, *catalog, layout.first.in_use,
                                             layout.first.end, ranges[0].offset));
    QTRY_VOID(document_prefix(layout.table, layout.positions, *root, forms, layout.first.in_use,
                              layout.first.end, ranges[0].offset));
    const std::vector<ObjRef> page_list = QTRY(pages(layout.table, *root));
    std::uint64_t first_page_index = 0;
    if (pd->contains("P")) first_page_index = QTRY(number(*pd, "P"));
    if (first_page_index != 0 || page_list.empty() || page_list.size() != page_count ||
        page_list.front().num != first_page) {
        return std::unexpected(bad("page tree disagrees with /N, /O or /P"));
    }
    for (const ObjRef page : page_list) QTRY_VOID(explicit_attributes(layout.table, page));

    QTRY_VOID(cross_check({
        .table = layout.table,
        .positions = layout.positions,
        .pages = page_list,
        .hint_streams = hint_streams,
        .forms = forms,
        .page_hints = page_table,
        .group_hints = group_table,
        .hint_offset = ranges[0].offset,
        .hint_length = ranges[0].length,
        .first_page_end = first_page_end,
        .first_page = first_page,
        .parameters = params.num,
    }));

    return LinearizationSummary{
        .file_length = size,
        .pages = page_count,
        .first_page_end = first_page_end,
        .first_xref_offset = params.end,
        .main_xref_offset = layout.main_offset,
        .hint_streams = ranges.size(),
        .shared_groups = group_table.lengths.size(),
        .first_page_object = first_page,
    };
}

} // namespace quillery::cos
