// Fonts that documents carry: what the system knows of one font dictionary
// (Metrics), how shown strings split into codes, how wide each code is, which
// text it stands for, and how new text is encoded in the font.
//
// Reading a font never fails: a missing or malformed entry leaves a stated
// default, and what was read before a limit stays. A Metrics is plain data,
// built once per font dictionary and then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "fonts/cmap.hpp"
#include "fonts/std14.hpp"

namespace quillery::fonts {

// Decoded font streams (Encoding CMaps, ToUnicode maps, font programs) are at
// most this long: the largest real fonts are a few MiB.
inline constexpr std::uint64_t MAX_FONT_STREAM = std::uint64_t{16} << 20;
// A CIDToGIDMap maps at most 65,536 CIDs of two bytes each.
inline constexpr std::uint64_t MAX_CID_TO_GID_STREAM = std::uint64_t{128} << 10;
// An Encoding CMap holds at most this many codespace ranges, and at most this
// many cidrange and cidchar entries together: one per two-byte code.
inline constexpr std::size_t MAX_CODESPACE_RANGES = 65'536;
inline constexpr std::size_t MAX_CID_RANGES = 65'536;
// A W array holds at most this many range entries (about 24 MiB of entries).
inline constexpr std::size_t MAX_CID_WIDTH_RANGES = 1'048'576;
// Outlined CIDs are those below this: the CIDs a two-byte CIDToGIDMap can name.
inline constexpr std::uint32_t OUTLINED_CID_LIMIT = 65'536;

// One codespace range of an Encoding CMap.
struct CodeRange {
    std::size_t length = 0; // byte length of the codes
    std::string low;
    std::string high;

    bool operator==(const CodeRange&) const = default;
};

// How shown bytes split into codes.
struct Codes {
    enum class Kind : std::uint8_t {
        OneByte, // simple fonts
        TwoByte, // composite fonts without codespace ranges
        Ranges,  // codespace ranges, shortest first (stable among equal lengths)
    };
    Kind kind = Kind::OneByte;
    std::vector<CodeRange> ranges; // Ranges only; never empty then

    bool operator==(const Codes&) const = default;
};

// Code ranges (first, last, value) in the order read; among overlapping
// entries the one listed first decides.
template <class T>
struct Spans {
    struct Entry {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        T value{};
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::vector<Stretch> stretch_list;

    // Builds the stretch list; call after the last entry is added.
    void rebuild() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        pairs.reserve(entries.size());
        for (const Entry& e : entries) pairs.emplace_back(e.first, e.last);
        stretch_list = stretches(pairs, false);
    }
    // The entry that covers the code, or nothing.
    const Entry* find(std::uint32_t code) const {
        std::size_t lo = 0, hi = stretch_list.size();
        while (lo < hi) { // the first stretch that starts above the code
            const std::size_t mid = lo + (hi - lo) / 2;
            if (stretch_list[mid].start <= code)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0) return nullptr;
        const Stretch& s = stretch_list[lo - 1];
        if (!s.has_winner || s.winner >= entries.size()) return nullptr;
        return &entries[s.winner];
    }
    bool operator==(const Spans&) const = default;
};

// The Unicode text of each CID of a character collection (Adobe-Japan1, ...),
// for composite fonts whose ToUnicode map leaves codes out.
struct CidCollectionText {
    std::string name;                          // "Adobe-Japan1"
    std::vector<std::vector<char32_t>> by_cid; // empty: no text
};

// An encoder map: the lowest code that shows each character.
using EncoderMap = std::unordered_map<char32_t, std::uint32_t>;

// Puts the pair into the map; a character already there keeps the lower code.
void keep(EncoderMap& map, char32_t c, std::uint32_t code);

// What the system knows of one font that a document carries.
struct Metrics {
    // The code space (`codes` names the splitting operation below).
    Codes code_space;
    std::uint32_t first_char = 0;
    std::vector<double> widths; // glyph units, by code from first_char
    std::unordered_map<std::uint32_t, double> cid_widths;
    Spans<double> cid_width_ranges;
    Spans<std::uint32_t> cid_ranges; // code ranges to their first CID
    bool has_dw = false;
    std::optional<Std14> standard; // width table standing in for missing Widths
    double missing_width = 500;
    double scale = 0.001; // glyph units to text space
    double ascent = 0.9;
    double descent = -0.25;
    bool composite = false;
    Unicode unicode;
    std::string name;
    bool subset = false;
    bool bold = false;
    bool italic = false;
    bool legacy_indic = false;
    std::size_t code_len = 1;
    EncoderMap encoder;
    std::vector<std::uint64_t> outlined_cids;
    // Composite fonts of a known character collection: the text of CIDs that
    // the ToUnicode map does not cover. Shared between copies.
    std::shared_ptr<const CidCollectionText> collection_text;

    // The metrics of a font that cannot be read: Helvetica with ASCII text.
    static Metrics fallback();
    // The widths, descriptor values and Encoding CMap of a font dictionary,
    // with the text-related fields at their fallback values.
    static Metrics read_metrics(const cos::Document& doc, const cos::Dict& font);
    // The whole font: read_metrics plus name, style, text map, embedded
    // program facts and the encoder map. Never fails.
    static Metrics from_dict(const cos::Document& doc, const cos::Dict& font);

    // The (code, byte length) pairs that shown bytes split into.
    std::vector<std::pair<std::uint32_t, std::size_t>> codes(base::ByteSpan shown) const;
    std::vector<std::pair<std::uint32_t, std::size_t>> codes(std::string_view shown) const {
        return codes(base::as_span(shown));
    }
    // The CID of a code of a composite font.
    std::uint32_t cid(std::uint32_t code) const;
    // The width of one code in text space at font size 1.
    double width(std::uint32_t code) const;
    // The text of a code: the ToUnicode map and encoding, else (composite
    // fonts) the character collection's text of its CID.
    std::optional<std::string> text(std::uint32_t code) const;
    // Whether the font shows the character for the code.
    bool shows(std::uint32_t code, char32_t c) const;
    // The bytes that show the text (UTF-8) in the font; nothing when one of
    // its characters cannot be encoded.
    std::optional<base::ByteVector> encode(std::string_view text) const;
};

// Helpers of the font reader, over values resolved through the document.

// The dictionary of the resolved object (a stream's dictionary too).
std::optional<cos::Dict> dict(const cos::Document& doc, const cos::Object* object);
// The elements of a resolved array as numbers (each resolved; non-numbers 0).
std::vector<double> nums(const cos::Document& doc, const cos::Object* object);
// A CMap word as an unsigned 32-bit decimal number ("+" allowed).
std::optional<std::uint32_t> number(const Tok& token);

// Reads an Encoding CMap into the code space and CID ranges of `m`; a
// predefined CMap named by usecmap adds its ranges after the CMap's own.
void parse_cmap(base::ByteSpan cmap, Metrics& m);

// The outlined-CID bit set of CIDs below 65,536 (bit c % 64 of word c / 64).
std::vector<std::uint64_t> bit_set_below_64k(const std::vector<std::uint32_t>& cids);
// The CIDs whose glyph has an outline in a subset CIDFontType2 program.
std::vector<std::uint64_t> cids_with_outlines(const cos::Document& doc, const cos::Dict& font);

} // namespace quillery::fonts
