// Inline images in content streams: BI, a dictionary without delimiters, ID,
// one separator byte, raw data and EI. The data may itself hold the bytes
// "EI", so where it ends is decided here: first by asking the page
// interpreter's content reader (when one is connected), otherwise by rules of
// our own, in which case the image is reported as ambiguous.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "content/op.hpp"

namespace quillery::content {

// What the page interpreter's content reader reports about the first
// instruction of a byte string that starts with "BI". Offsets are relative to
// that string.
struct FirstInstruction {
    // The instruction is an inline image.
    bool inline_image = false;
    // The image's raw data as a range of the given bytes, when the reader holds
    // the data as a range of its input (not as a copy).
    std::optional<ByteRange> data;
    // Where the reader stopped after the instruction.
    std::size_t stop = 0;
};

// The connection to the interpreter's reader: reads the first instruction of
// the given bytes. An empty function is the unconnected state, in which no
// image is confirmed and every inline image goes through the fallback rules.
using InstructionReader = std::function<FirstInstruction(ByteSpan from_bi)>;

struct InlineImageRead {
    // None when the dictionary was incomplete (the content reader then counts
    // the bytes from "BI" to `resume` as skipped).
    std::optional<InlineImage> image;
    // Where the content reader continues.
    std::size_t resume = 0;
    // The extent was decided by the fallback rules.
    bool ambiguous = false;
    // Where reading the dictionary stopped (for an incomplete dictionary, the
    // end of the failed entry); the content reader charges bytes before
    // `resume` that it will read again to its re-read budget.
    std::size_t dict_reach = 0;
};

// Reads the inline image whose "BI" starts at `bi` in the content bytes;
// `after_bi` is the position just after "BI". Never fails.
InlineImageRead inline_image(ByteSpan bytes, std::size_t bi, std::size_t after_bi,
                             const InstructionReader& reader = {});

struct ImageEnd {
    // The data stops just before this offset.
    std::size_t data_end = 0;
    // Just after the "EI" found.
    std::size_t after = 0;

    bool operator==(const ImageEnd&) const = default;
};

// The first plausible "EI" from `start`: followed by the end, white space or a
// delimiter, and preceded by white space (which is then not data) or by the
// terminator of an ASCII filter (which stays in the data).
std::optional<ImageEnd> end_of_image(ByteSpan bytes, std::size_t start,
                                     std::string_view terminator);

} // namespace quillery::content
