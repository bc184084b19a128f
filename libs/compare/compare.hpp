// Word-by-word comparison of an old and a new version of a document: the runs
// of words that were inserted, deleted or replaced, with their text, their line
// boxes and their page on both sides.
//
// Words are compared by a 64-bit hash of their exact bytes; there is no case,
// white-space or Unicode folding. The component keeps no state and reads no
// files: the caller gathers the words (page by page, in reading order).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillery::compare {

// A box x0, y0, x1, y1 in page space (PDF units).
using Box = std::array<double, 4>;

struct Word {
    std::string text; // UTF-8
    std::uint64_t page = 0;
    Box rect{}; // x0 <= x1, y0 <= y1
};

// One step of an edit script.
enum class Op : std::uint8_t {
    Equal = 0,  // in both sequences
    Delete = 1, // only in the old sequence
    Insert = 2, // only in the new sequence
};

enum class ChangeKind : std::uint8_t {
    Insertion = 0,   // no old words
    Deletion = 1,    // old words and no new words
    Replacement = 2, // old words and new words
};

// The label the report prints for a kind: "Inserted", "Deleted", "Replaced".
std::string_view label(ChangeKind kind);

// One document's part of a change.
struct Side {
    // Only when this side has no words and its document has some: the box of
    // the word at which the other side's words were inserted or removed.
    std::optional<Box> at;
    std::string text;       // the words joined with single spaces
    std::vector<Box> rects; // the words merged into line boxes, all taken to lie on `page`
    std::uint64_t page = 0; // first word's page; else the anchor's; else 0
};

struct Change {
    Side old_side; // `old`
    Side new_side; // `new`
    ChangeKind kind = ChangeKind::Insertion;
};

struct Comparison {
    std::vector<Change> changes; // in document order
    std::uint64_t old_words = 0;
    std::uint64_t new_words = 0;
};

// Compares the old document's words with the new document's. Never fails.
Comparison compare(std::span<const Word> old_words, std::span<const Word> new_words);

// Helpers of compare, visible for tests.

// Middles (both sides together) up to this many words are searched with the
// quadratic greedy search; its trace then stays within about nine million values.
inline constexpr std::size_t kMaxSearchedMiddle = 3000;
// Larger middles are split at anchors down to this nesting depth (nine levels);
// deeper, a middle is replaced as a whole so that the recursion stays shallow.
inline constexpr unsigned kMaxAnchorDepth = 8;

// SipHash-1-3 with zero keys over the text's bytes followed by one 0xFF byte.
std::uint64_t hash(std::string_view text);

// Appends to `ops` the edit script that turns `old_list` into `new_list`.
// `depth` is the nesting depth of anchored splitting (0 for the outer call).
void diff(std::span<const std::uint64_t> old_list, std::span<const std::uint64_t> new_list,
          std::vector<Op>& ops, unsigned depth);

// One side of a change from its words (in order) and an optional anchor word.
Side side(std::span<const Word* const> words, const Word* anchor);

} // namespace quillery::compare
