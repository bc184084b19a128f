// Content pieces: a page's several content streams joined into one byte
// string that is read as a whole, and edits of that string distributed back
// onto the separate streams, every untouched byte kept.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "content/op.hpp"
#include "content/reader.hpp"

namespace quillery::content {

// Replace the joined bytes [range.start, range.end) by `bytes`: an empty range
// inserts, empty bytes delete.
struct Edit {
    ByteRange range;
    ByteVector bytes;
};

struct Pieces {
    // Each piece's bytes followed by one space, the separator (after the
    // last piece too).
    ByteVector bytes;
    // For each piece, the offset just after its separator (strictly
    // increasing). Piece i occupies [ends[i - 1], ends[i]).
    std::vector<std::size_t> ends;

    static Pieces join(std::span<const ByteVector> pieces);
    static Pieces join(std::span<const ByteSpan> pieces);

    // The index of the piece holding the offset (its separator included);
    // offsets at or past the end give the last piece, and 0 when there is none.
    std::size_t piece_of(std::size_t offset) const;

    // The parse's edge list extended with (false, false) to one entry per
    // piece.
    std::vector<CommentEdge> comment_edges(const Parsed& parsed) const;

    // Applies the edits, in the order given, and returns each piece's new
    // bytes (without separators). An edit that starts before the end of an
    // earlier one starts at that end instead. Replacement bytes go to the
    // piece in which the (adjusted) range starts.
    std::vector<ByteVector> splice(std::vector<Edit> edits) const;
};

// Reads the joined pieces, with their comment edges.
Parsed parse_pieces(const Pieces& pieces, const InstructionReader& reader = {});

} // namespace quillery::content
