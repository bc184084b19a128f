// Reading content streams into operations. Reading never fails: whatever
// cannot be used is passed over and counted, so that callers can decide
// whether the content is clean enough to rewrite (zero counts) or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "content/inline_image.hpp"
#include "content/op.hpp"
#include "cos/parser.hpp"

namespace quillery::content {

// "No limit" for the maximum number of operations and the operand limit.
inline constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();
// Pending operands allowed when a caller caps the operations: bounds the
// memory one operator can pin on hostile input.
inline constexpr std::size_t operand_limit = 4096;
// A failed number token longer than this is passed over whole instead of one
// byte at a time, so a long run of junk digits costs one pass.
inline constexpr std::size_t long_number_token = 64;

// A failed array or dictionary operand may have read far ahead, and reading
// resumes one byte after its start; deeply nested unterminated containers
// would so cost time quadratic in their length. The bytes read again this way
// are limited to reread_factor times the stream's length plus
// reread_allowance; past that the rest of the stream counts as skipped.
inline constexpr std::uint64_t reread_factor = 2;
inline constexpr std::uint64_t reread_allowance = 65536;

// Whether a content piece starts or ends inside a "%" comment that runs over
// the piece boundary (see Pieces).
struct CommentEdge {
    bool starts_in_comment = false;
    bool ends_in_comment = false;

    bool operator==(const CommentEdge&) const = default;
};

// A content stream read into operations, with its damage counters.
struct Parsed {
    std::vector<Op> ops;
    // One entry per piece, filled by parse_pieces only.
    std::vector<CommentEdge> edges;
    // What was passed over: stray bytes, failed operands, operands without
    // operator, skipped inline images, unread bytes (bytes and operands
    // mixed; zero means every byte was accounted for).
    std::uint64_t skipped = 0;
    // Inline images whose extent the fallback rules decided.
    std::uint64_t ambiguous_images = 0;
};

// The reader: yields one operation at a time over borrowed bytes (and
// borrowed piece ends). After the end it keeps reporting the end.
class Ops {
public:
    // No piece ends and no operand limit.
    explicit Ops(ByteSpan bytes, InstructionReader reader = {});
    // `piece_ends`: the ends of joined content pieces (empty for one stream);
    // `max_operands`: no_limit, or the number of pending operands that ends
    // the reading.
    Ops(ByteSpan bytes, std::span<const std::size_t> piece_ends, std::size_t max_operands,
        InstructionReader reader = {});

    // The next operation, or none at the end of the bytes.
    std::optional<Op> next();

    std::size_t position() const { return pos_; }
    std::uint64_t skipped() const { return skipped_; }
    std::uint64_t ambiguous_images() const { return ambiguous_; }
    // Adds to the damage count (saturating); parse_with_limit counts unread
    // bytes with it.
    void add_skipped(std::uint64_t n);
    // One entry per piece end, as marked so far.
    const std::vector<CommentEdge>& edges() const { return edges_; }
    std::vector<CommentEdge> take_edges() { return std::move(edges_); }

private:
    std::size_t skip_white_and_comments(std::size_t p) const;
    void mark_comment_edges(std::size_t from, std::size_t to);
    void end_reading();
    // Charges bytes to be read again; false when that exhausts the budget.
    bool charge_reread(std::size_t reach, std::size_t resume);
    void stop_reading();

    std::optional<std::size_t> first_operand_;
    std::vector<cos::Object> pending_;
    std::vector<CommentEdge> edges_;
    ByteSpan bytes_;
    cos::Lexer lexer_;
    std::span<const std::size_t> ends_;
    std::size_t max_operands_ = no_limit;
    std::uint64_t skipped_ = 0;
    std::uint64_t ambiguous_ = 0;
    std::uint64_t rereads_ = 0;
    std::uint64_t reread_budget_ = 0;
    std::size_t next_boundary_ = 0;
    std::size_t pos_ = 0;
    InstructionReader reader_;
};

// Reads a whole stream, stopping after `max_ops` operations (no_limit for
// all); with a maximum the operand limit applies. Bytes left unread count as
// skipped.
Parsed parse_with_limit(ByteSpan bytes, std::size_t max_ops, const InstructionReader& reader = {});

// Reads joined content pieces (Pieces::join) as one stream, marking for each
// piece whether a comment runs over its start or end.
Parsed parse_pieces(ByteSpan joined, std::span<const std::size_t> ends,
                    const InstructionReader& reader = {});

} // namespace quillery::content
