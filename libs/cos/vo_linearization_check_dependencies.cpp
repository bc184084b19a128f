#include "cos/vo_linearization_check_dependencies.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "base/result.hpp"

namespace quillery::cos::linearization {

using base::saturating_add;
using base::saturating_mul;

namespace {

// A work stack may hold this many references per record of the file (plus a
// small allowance) before a walk is taken for a reference bomb.
constexpr std::uint64_t stack_per_record = 256;
constexpr std::uint64_t stack_allowance = 128;

std::uint64_t reference_stack_limit(const ObjectTable& table) {
    return saturating_add(saturating_mul(stack_per_record, table.size()), stack_allowance);
}

// Whether a dictionary (or a stream's dictionary) has one of the /Type names.
bool has_type(const Object& object, std::initializer_list<std::string_view> types) {
    const Dict* dict = object.dict_or_stream_dict();
    if (!dict) return false;
    const auto type = dict->name("Type");
    return type && std::find(types.begin(), types.end(), *type) != types.end();
}

bool first_page_indexed(const Entries& first_entries, const Record& rec) {
    return first_entries.contains(rec.num);
}

} // namespace

CosResult<ObjectSet> form_prefix(const ObjectTable& table, const Dict& catalog,
                                 const Entries& first_entries, std::uint64_t prefix_start,
                                 std::uint64_t prefix_end) {
    ObjectSet forms;
    const Object* acroform = catalog.get("AcroForm");
    if (!acroform) return forms;
    std::vector<ObjRef> stack;
    if (acroform->as_dict()) {
        references(*acroform, false, stack);
    } else if (const auto ref = acroform->as_ref()) {
        const Record* rec = QTRY(record(table, *ref));
        if (!rec->object.as_dict()) return std::unexpected(bad("AcroForm is not a dictionary"));
        stack.push_back(*ref);
    } else {
        return std::unexpected(bad("AcroForm is not a dictionary"));
    }
    const std::uint64_t limit = reference_stack_limit(table);
    std::set<ObjRef> visited;
    while (!stack.empty()) {
        const ObjRef ref = stack.back();
        stack.pop_back();
        if (!visited.insert(ref).second) continue;
        const Record* rec = QTRY(record(table, ref));
        if (has_type(rec->object, {"Catalog", "Pages", "Page"})) continue;
        if (!first_page_indexed(first_entries, *rec) || rec->start < prefix_start ||
            rec->end > prefix_end) {
            return std::unexpected(
                bad("interactive form dependency is not completely present in the indexed prefix"));
        }
        forms.insert(rec->num);
        references(rec->object, false, stack);
        if (stack.size() > limit)
            return std::unexpected(bad("excessive interactive form references"));
    }
    return forms;
}

CosResult<void> document_prefix(const ObjectTable& table, const PositionTable& positions,
                                ObjRef catalog, const ObjectSet& forms,
                                const Entries& first_entries, std::uint64_t prefix_start,
                                std::uint64_t prefix_end) {
    const Dict* dict = QTRY(dictionary(table, catalog));
    ObjectSet expected = forms;
    expected.insert(catalog.num);
    for (const char* key : {"ViewerPreferences", "PageMode", "OpenAction", "AcroForm"}) {
        if (const auto ref = dict->reference(key)) {
            QTRY_VOID(record(table, *ref));
            expected.insert(ref->num);
        }
    }
    const auto refuse = [] {
        return std::unexpected(
            bad("document prefix contains missing or unrelated catalog/form objects"));
    };
    if (table.empty()) return refuse();
    ObjectSet actual;
    const Record* lowest = nullptr;
    for (auto it = positions.lower_bound(prefix_start);
         it != positions.end() && it->first < prefix_end; ++it) {
        const Record* rec = it->second;
        if (!lowest) lowest = rec;
        if (!first_page_indexed(first_entries, *rec) || rec->end > prefix_end) return refuse();
        actual.insert(rec->num);
    }
    if (actual != expected || !lowest || lowest->num != catalog.num ||
        lowest->generation != catalog.generation) {
        return refuse();
    }
    return {};
}

CosResult<ObjectSet> span(const PositionTable& positions, std::uint64_t start, std::uint64_t length,
                          std::uint64_t count, std::uint32_t first) {
    if (count == 0 || count > positions.size())
        return std::unexpected(bad("invalid hinted object count"));
    const std::uint64_t end = QTRY(add(start, length));
    std::vector<const Record*> records;
    // One record more than hinted is enough to know the count is wrong.
    for (auto it = positions.lower_bound(start);
         it != positions.end() && it->first < end && records.size() <= count; ++it) {
        records.push_back(it->second);
    }
    if (records.size() != count || records.front()->start != start || records.back()->end != end) {
        return std::unexpected(
            bad("hinted byte span disagrees with actual object count or boundaries"));
    }
    ObjectSet set;
    std::uint64_t at = start;
    for (std::uint64_t i = 0; i < count; ++i) {
        const Record* rec = records[i];
        const std::uint64_t expected_num = QTRY(add(first, i));
        const std::uint32_t num = QTRY(object_number(expected_num));
        if (rec->start != at || rec->num != num) {
            return std::unexpected(
                bad("hinted objects are not contiguous in bytes and object numbering"));
        }
        at = rec->end;
        set.insert(rec->num);
    }
    return set;
}

CosResult<ObjectSet> dependency_set(const ObjectTable& table, ObjRef page) {
    ObjectSet deps;
    std::vector<ObjRef> stack{page};
    const std::uint64_t limit = reference_stack_limit(table);
    while (!stack.empty()) {
        const ObjRef ref = stack.back();
        stack.pop_back();
        if (deps.contains(ref.num)) continue;
        const Record* rec = QTRY(record(table, ref));
        const bool is_page = ref == page;
        if (!is_page && has_type(rec->object, {"Page", "Pages"})) continue;
        deps.insert(ref.num);
        references(rec->object, is_page, stack);
        if (stack.size() > limit)
            return std::unexpected(bad("excessive page dependency references"));
    }
    return deps;
}

CosResult<ObjectSet> content_records(const ObjectTable& table, ObjRef page) {
    const Dict* dict = QTRY(dictionary(table, page));
    ObjectSet contents;
    const Object* value = dict->get("Contents");
    if (!value) return contents;
    const std::uint64_t limit = saturating_add(table.size(), stack_allowance);
    std::vector<const Object*> stack{value};
    std::set<ObjRef> visited;
    while (!stack.empty()) {
        const Object* item = stack.back();
        stack.pop_back();
        switch (item->type()) {
        case Object::Type::Reference: {
            const ObjRef ref = *item->as_ref();
            const Record* rec = QTRY(record(table, ref));
            const bool first_visit = visited.insert(ref).second;
            if (!first_visit) {
                if (rec->object.as_array())
                    return std::unexpected(
                        bad("cyclic or repeated indirect Contents arrays are unsupported"));
            } else if (rec->object.as_stream()) {
                contents.insert(rec->num);
            } else {
                stack.push_back(&rec->object);
            }
            break;
        }
        case Object::Type::Array:
            for (const Object& element : *item->as_array()) stack.push_back(&element);
            break;
        case Object::Type::Null: break;
        default: return std::unexpected(bad("invalid page Contents object"));
        }
        if (stack.size() > limit) return std::unexpected(bad("excessive Contents references"));
    }
    return contents;
}

namespace {

// Hint tables count offsets as if the primary hint stream were absent.
struct Locator {
    std::uint64_t hint_offset;
    std::uint64_t hint_length;
    CosResult<std::uint64_t> file_offset(std::uint64_t hinted) const {
        if (hinted < hint_offset) return hinted;
        return add(hinted, hint_length);
    }
};

CosError page_order() {
    return bad("page hint start disagrees with actual page order");
}

// Each page's dependencies must be covered exactly by its own section, the
// shared groups it lists and the form objects of the document prefix; its
// content hint must span its content stream objects.
CosResult<void> check_page(const CrossCheckInput& in, std::size_t i, const ObjectSet& page_set,
                           std::uint64_t page_start, const std::vector<ObjectSet>& groups) {
    const ObjRef page = in.pages[i];
    const ObjectSet deps = QTRY(dependency_set(in.table, page));
    ObjectSet covered = page_set;
    for (const std::uint32_t num : in.forms) {
        if (deps.contains(num)) covered.insert(num);
    }
    std::set<std::uint64_t> listed;
    for (const std::uint64_t index : in.page_hints.shared[i]) {
        if (!listed.insert(index).second)
            return std::unexpected(bad("duplicate shared-group page reference"));
        if (index >= groups.size())
            return std::unexpected(bad("page references nonexistent shared hint group"));
        const ObjectSet& group = groups[static_cast<std::size_t>(index)];
        if (!std::includes(deps.begin(), deps.end(), group.begin(), group.end()))
            return std::unexpected(bad("shared hint group includes unrelated page objects"));
        covered.insert(group.begin(), group.end());
    }
    if (covered != deps)
        return std::unexpected(
            bad("page hints do not cover exactly its transitive object dependencies"));

    const ObjectSet contents = QTRY(content_records(in.table, page));
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    if (!contents.empty()) {
        std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t highest_end = 0;
        for (const std::uint32_t num : contents) {
            const Record& rec = in.table.at(num);
            lowest = std::min(lowest, rec.start);
            highest_end = std::max(highest_end, rec.end);
        }
        if (lowest < page_start) return std::unexpected(bad("content stream precedes page object"));
        offset = lowest - page_start;
        length = highest_end - lowest;
    }
    if (in.page_hints.content_offsets[i] != offset || in.page_hints.content_lengths[i] != length)
        return std::unexpected(bad("content hint does not match complete stream object extent"));
    return {};
}

// No object refers to the linearization objects, and multi-object groups
// are entered from outside only through their first object.
CosResult<void> check_references(const CrossCheckInput& in, const std::vector<ObjectSet>& groups) {
    std::map<std::uint32_t, std::size_t> group_of;
    for (std::size_t j = 0; j < groups.size(); ++j) {
        if (groups[j].size() < 2) continue;
        for (const std::uint32_t num : groups[j]) group_of.emplace(num, j);
    }
    std::vector<ObjRef> refs;
    for (const auto& [num, rec] : in.table) {
        refs.clear();
        references(rec.object, false, refs);
        const auto own = group_of.find(num);
        for (const ObjRef ref : refs) {
            if (ref.num == in.parameters || in.hint_streams.contains(ref.num))
                return std::unexpected(
                    bad("document references a linearization parameter or hint object"));
            const auto target = group_of.find(ref.num);
            if (target == group_of.end()) continue;
            if (own != group_of.end() && own->second == target->second) continue;
            if (ref.num != *groups[target->second].begin())
                return std::unexpected(
                    bad("shared group has an external reference to a nonfirst object"));
        }
    }
    return {};
}

} // namespace

CosResult<void> cross_check(const CrossCheckInput& in) {
    const Locator locate{in.hint_offset, in.hint_length};
    const PageHints& ph = in.page_hints;
    const GroupHints& gh = in.group_hints;
    const std::size_t page_count = in.pages.size();
    std::vector<std::uint64_t> starts(page_count);
    std::vector<ObjectSet> page_sets(page_count);

    // The first page's section begins with the page object /O and ends at /E.
    const Record* first = QTRY(record(in.table, in.pages.front()));
    starts[0] = QTRY(locate.file_offset(ph.first_page_position));
    if (first->start != starts[0]) return std::unexpected(page_order());
    page_sets[0] = QTRY(span(in.positions, starts[0], ph.lengths[0], ph.objects[0], first->num));
    const std::uint64_t first_end = QTRY(add(starts[0], ph.lengths[0]));
    if (first_end != in.first_page_end)
        return std::unexpected(bad("/E differs from first-page object span"));

    // Later sections follow back to back, numbered from 1 without gaps.
    std::uint64_t position = QTRY(add(ph.first_page_position, ph.lengths[0]));
    std::uint64_t number = 1;
    for (std::size_t i = 1; i < page_count; ++i) {
        starts[i] = QTRY(locate.file_offset(position));
        const Record* page = QTRY(record(in.table, in.pages[i]));
        const std::uint32_t expected = QTRY(object_number(number));
        if (page->start != starts[i] || page->num != expected) return std::unexpected(page_order());
        page_sets[i] = QTRY(span(in.positions, starts[i], ph.lengths[i], ph.objects[i], page->num));
        number = QTRY(add(number, ph.objects[i]));
        position = QTRY(add(position, ph.lengths[i]));
    }

    // The first-page groups tile the first page's section; the rest tile the
    // shared object section right behind the last page's.
    const std::uint64_t pages_end = QTRY(locate.file_offset(position));
    std::vector<ObjectSet> groups;
    groups.reserve(gh.lengths.size());
    ObjectSet seen;
    std::uint64_t group_position = starts[0];
    std::uint64_t group_number = in.first_page;
    for (std::size_t j = 0; j < gh.lengths.size(); ++j) {
        if (j == gh.first_page_groups) {
            const std::uint64_t shared_start = QTRY(locate.file_offset(gh.first_shared_location));
            if (shared_start != pages_end)
                return std::unexpected(
                    bad("shared object section does not follow the page sections"));
            group_position = shared_start;
            group_number = gh.first_shared_number;
        }
        const std::uint32_t first_number = QTRY(object_number(group_number));
        ObjectSet group =
            QTRY(span(in.positions, group_position, gh.lengths[j], gh.objects[j], first_number));
        for (const std::uint32_t num : group) {
            if (!seen.insert(num).second)
                return std::unexpected(bad("shared hint groups overlap one another"));
        }
        groups.push_back(std::move(group));
        group_position = QTRY(add(group_position, gh.lengths[j]));
        group_number = QTRY(add(group_number, gh.objects[j]));
    }
    ObjectSet first_page_groups;
    for (std::size_t j = 0; j < gh.first_page_groups && j < groups.size(); ++j)
        first_page_groups.insert(groups[j].begin(), groups[j].end());
    if (first_page_groups != page_sets[0])
        return std::unexpected(bad("shared hint groups do not exactly cover first-page objects"));

    for (std::size_t i = 0; i < page_count; ++i)
        QTRY_VOID(check_page(in, i, page_sets[i], starts[i], groups));
    return check_references(in, groups);
}

} // namespace quillery::cos::linearization
