// Cross-reference data: the entry of one object, one section (a classic table
// or a cross-reference stream) in compact form, the index of a whole file, and
// the two readers of a section.
//
// The compact reader keeps a section as runs of equally spaced table lines or
// rows of decoded stream data and decodes an entry only when it is looked up;
// it declines what it cannot describe that way. The full reader decodes every
// entry into a map. Both are pure functions over immutable bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"

namespace quillery::cos {

class EndstreamTable;

// Where one object lies. Having no entry differs from having a Free entry.
struct XrefEntry {
    enum class Kind : std::uint8_t { Free, InUse, Compressed };

    Kind kind = Kind::Free;
    std::uint16_t generation = 0; // Free, InUse
    std::uint64_t offset = 0;     // InUse: the header's byte offset
    std::uint32_t stream = 0;     // Compressed: the object stream's number
    std::uint32_t index = 0;      // Compressed: the position in that stream

    static XrefEntry free(std::uint16_t generation) { return {Kind::Free, generation, 0, 0, 0}; }
    static XrefEntry in_use(std::uint64_t offset, std::uint16_t generation) {
        return {Kind::InUse, generation, offset, 0, 0};
    }
    static XrefEntry compressed(std::uint32_t stream, std::uint32_t index) {
        return {Kind::Compressed, 0, 0, stream, index};
    }

    bool is_free() const { return kind == Kind::Free; }
    // InUse or Compressed: an object the file holds.
    bool is_object() const { return kind != Kind::Free; }

    friend bool operator==(const XrefEntry& a, const XrefEntry& b);
};

// One run of consecutively numbered entries: entry k (k < count) is object
// first + k and lies at start + k * stride (a file position for a table, a
// position in the decoded data for a stream).
struct XrefRange {
    std::uint64_t start = 0;
    std::uint64_t stride = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// One section in compact form.
struct XrefSection {
    std::vector<XrefRange> ranges; // ascending by first, not overlapping
    SharedBuffer data;             // decoded stream rows; none for a table
    std::array<std::uint8_t, 3> widths{};
    std::uint64_t entries = 0;
    std::uint32_t max_number = 0;
    bool has_entry = false;
    bool renumbered = false;

    bool is_stream() const { return data != nullptr; }
    std::uint64_t row_width() const { return std::uint64_t{widths[0]} + widths[1] + widths[2]; }
    // The entry of an object number; `file` is the file bytes (tables are
    // read again from them at each lookup).
    std::optional<XrefEntry> lookup(std::uint32_t num, ByteSpan file) const;
    // Whether one entry of the section yields an XrefEntry.
    bool has_any_entry() const;
    // Appends every number the runs cover (cut to the rows a stream's data
    // hold), range by range; free and rejected entries included.
    void extend_numbers(std::vector<std::uint32_t>& out) const;
};

// One revision: the main section and the hybrid section of its /XRefStm.
struct XrefRevisionSection {
    XrefSection main;
    std::optional<XrefSection> hybrid;
};

// One section of the chain, as found.
struct Revision {
    std::uint64_t offset = 0; // as startxref or /Prev named it
    bool is_stream = false;
    bool relative_to_header = false;

    bool operator==(const Revision&) const = default;
};

// The cross-reference index of an opened file: the revision sections (newest
// first) of the compact form, or one map from number to entry.
class XrefIndex {
public:
    struct MapEntry {
        std::uint32_t num;
        XrefEntry entry;
    };
    // The map form, ascending by number, one entry per number.
    using Map = std::vector<MapEntry>;

    XrefIndex() = default;
    static XrefIndex from_sections(std::vector<XrefRevisionSection> sections);
    static XrefIndex from_map(const std::map<std::uint32_t, XrefEntry>& map);
    static XrefIndex from_sorted(Map map);

    bool is_map() const { return !sections_form_; }
    const std::vector<XrefRevisionSection>& sections() const { return sections_; }
    const Map& map() const { return map_; }
    // Sections form: the highest max_number of any section; map form: the
    // highest number (0 for an empty map).
    std::uint32_t max_number() const;
    // Sections form: any section has an entry; map form: the map is not empty.
    bool has_entry() const;

    std::optional<XrefEntry> lookup(std::uint32_t num, ByteSpan file) const;
    // Ascending numbers whose entry is InUse or Compressed.
    std::vector<std::uint32_t> object_numbers(ByteSpan file) const;
    // Every number with an entry and that entry, ascending.
    std::map<std::uint32_t, XrefEntry> to_map(ByteSpan file) const;

private:
    bool sections_form_ = false;
    std::vector<XrefRevisionSection> sections_;
    std::uint32_t max_number_ = 0;
    bool has_entry_ = false;
    Map map_;
};

// What the section readers need of the document.
struct XrefSource {
    ByteSpan bytes;
    const SharedBuffer* shared = nullptr; // the same bytes, shared
    EndstreamTable* endstreams = nullptr; // of these bytes
    std::uint64_t header_offset = 0;
    std::uint64_t decode_limit = max_decoded_size;
};

// The compact reader's product.
struct SectionRead {
    XrefSection section;
    Dict trailer;
    bool is_stream = false;
};

// The full reader's product.
struct SectionTrailer {
    Dict trailer;
    bool is_stream = false;
};

// A subsection may declare up to this many entries.
inline constexpr std::int64_t max_subsection_count = 10'000'000;
// The compact form holds at most this many entries per section and per chain.
inline constexpr std::uint64_t max_compact_entries = 2'000'000;
// The compact form keeps at most this much decoded stream data per section and chain.
inline constexpr std::uint64_t max_compact_stream_bytes = 67'108'864;
// A stream section decodes at most row width times this many bytes.
inline constexpr std::uint64_t max_stream_rows = 8'388'607;

// The compact reader: the section read, nothing when it declines, or an error.
CosResult<std::optional<SectionRead>> read_compact_section(const XrefSource& source,
                                                           std::uint64_t offset);

// Counts the entries the full reader decodes, so that a chain of small,
// highly compressed streams cannot demand billions of them.
struct EntryBudget {
    std::uint64_t remaining = 0;
    bool exhausted = false;
    // Takes one entry; false (and exhausted) when none is left.
    bool take() {
        if (remaining == 0) {
            exhausted = true;
            return false;
        }
        --remaining;
        return true;
    }
};

// The full reader: every entry into `map` (a number seen twice with another
// entry goes to `to_locate`), unusable entries to `to_locate`, one note per
// renumbered subsection. Fails with "too many cross-reference entries" when
// the budget runs out.
CosResult<SectionTrailer> read_full_section(const XrefSource& source, std::uint64_t offset,
                                            std::map<std::uint32_t, XrefEntry>& map,
                                            std::vector<std::uint32_t>& to_locate,
                                            std::vector<std::string>& notes, EntryBudget& budget);

// The first object number with which a table subsection is read: 0 instead of
// a declared 1 when the first entry is the free-list head and the second
// points at the header of object 1.
std::uint32_t subsection_start(ByteSpan bytes, std::uint64_t header_offset, std::size_t position,
                               std::uint32_t first, std::int64_t count);

// What reading the chain of sections gives.
struct XrefChain {
    Dict trailer;                    // the newest trailer, chain keys removed
    std::vector<Revision> revisions; // oldest first
    XrefIndex index;
    // (offset of the section that reported it, object number), reading order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> to_locate;
};

// Sections one chain may hold.
inline constexpr std::size_t max_chain_sections = 10'000;
// The full pass keeps hybrid maps of at most this many entries in all.
inline constexpr std::uint64_t max_hybrid_cache_entries = 8'388'607;
// The full pass decodes at most this many entries plus one per byte of the
// file: a legitimate entry stands for an object somewhere in the file, while a
// few compressed streams with disjoint /Index ranges could otherwise ask for
// billions.
inline constexpr std::uint64_t full_pass_entry_floor = 2'000'000;
std::uint64_t full_pass_entry_limit(std::uint64_t file_length);

// Reads startxref, /Prev and /XRefStm: the compact pass first, the full pass
// when it is abandoned. Appends its notes; an error means the chain is broken.
CosResult<XrefChain> read_xref_chain(const XrefSource& source, std::vector<std::string>& notes);

// The keys removed from a trailer taken from the chain or by a rebuild.
inline constexpr std::array<std::string_view, 8> chain_keys = {
    "Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"};

// The widths of /W: whole numbers clamped to 0..8, anything else 0.
std::vector<std::uint8_t> xref_widths(const Array& w);

} // namespace quillery::cos
