// Content-stream operations: one operator with its operands (and, for "BI",
// the inline image), the byte range it was read from, and writing them back
// as content syntax.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/object.hpp"

namespace quillery::content {

using base::ByteSpan;
using base::ByteVector;

// Byte offsets [start, end) in the bytes an operation was read from.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const ByteRange&) const = default;
};

// An inline image: its dictionary (keys as written, without the slash,
// abbreviations not expanded) and its raw, undecoded data.
struct InlineImage {
    cos::Dict dict;
    ByteVector data;

    bool operator==(const InlineImage&) const = default;
};

struct Op {
    // The operator's bytes exactly as written; never checked against the
    // operator list.
    std::string keyword;
    std::vector<cos::Object> operands;
    // Present on "BI" operations only.
    std::optional<InlineImage> image;
    // Where the operation was read from: from its first operand (its keyword
    // when it has none) to just after its keyword ("EI" for an inline image).
    // Operations built in code have 0..0.
    ByteRange range;

    Op() = default;
    // An operation without image and with the range 0..0.
    Op(std::string keyword, std::vector<cos::Object> operands)
        : keyword(std::move(keyword))
        , operands(std::move(operands)) {}

    bool operator==(const Op&) const = default;

    // The last N operands as numbers (Integer converted, Real as is), or none
    // when there are fewer than N or one of them is not a number. Earlier
    // operands are ignored.
    template <std::size_t N>
    std::optional<std::array<double, N>> nums() const {
        std::array<double, N> out{};
        if (!last_numbers(out)) return std::nullopt;
        return out;
    }

private:
    bool last_numbers(std::span<double> out) const;
};

// Appends one operation: each operand in object syntax followed by a space,
// then the keyword and a line feed. An operation with an image is written as
// "BI", its entries, " ID ", the data unchanged and LF "EI" LF instead.
// Nothing is validated.
void write_op(const Op& op, ByteVector& out);

// The operations written one after another with write_op.
ByteVector serialize_ops(std::span<const Op> ops);

} // namespace quillery::content
