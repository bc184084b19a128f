// Inline images: the dictionary, the end of the data and the resume offset
// are decided from bytes of the file.
//
// The input's first byte chooses the mode. When it is odd, a stand-in for the
// interpreter's reader answers with offsets taken from the next six bytes (any
// values, so that wrong answers are exercised too). The rest of the input is
// the content following "BI". Checked: the resume offset lies after "BI" and
// within the bytes; image data is no longer than the bytes; an unambiguous
// result without a reader is the dictionary that runs to the end; every EI
// found by end_of_image is a real "EI" at or after the start; and, when "BI"
// stands as a token of its own, the content reader over the same bytes
// yields the same image with the range up to the resume offset.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/inline_image.hpp"
#include "content/reader.hpp"
#include "cos/parser.hpp"

namespace {

using namespace quillery;

void check(bool ok) {
    if (!ok) std::abort();
}

std::size_t u16_at(const std::uint8_t* data, std::size_t size, std::size_t i) {
    if (i + 1 >= size) return 0;
    return static_cast<std::size_t>(data[i]) | (static_cast<std::size_t>(data[i + 1]) << 8);
}

void check_end(base::ByteSpan bytes, std::size_t start, std::string_view terminator) {
    const auto end = content::end_of_image(bytes, start, terminator);
    if (!end) return;
    check(end->after <= bytes.size() && end->after >= start + 2);
    check(bytes[end->after - 2] == 'E' && bytes[end->after - 1] == 'I');
    check(end->data_end >= start && end->data_end <= end->after - 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool with_reader = (data[0] & 1) != 0;
    const std::size_t header = with_reader ? std::min<std::size_t>(size, 7) : 1;
    base::ByteVector bytes{'B', 'I'};
    bytes.insert(bytes.end(), data + header, data + size);

    content::InstructionReader reader;
    if (with_reader) {
        const content::FirstInstruction answer{
            (data[0] & 2) == 0,
            (data[0] & 4) == 0 ? std::optional<content::ByteRange>(content::ByteRange{
                                     u16_at(data, size, 1), u16_at(data, size, 3)})
                               : std::nullopt,
            u16_at(data, size, 5)};
        reader = [answer](base::ByteSpan given) {
            check(given.size() >= 2 && given[0] == 'B' && given[1] == 'I');
            return answer;
        };
    }

    const content::InlineImageRead read = content::inline_image(bytes, 0, 2, reader);
    check(read.resume >= 2 && read.resume <= bytes.size());
    if (read.image) check(read.image->data.size() <= bytes.size());
    if (!with_reader && !read.ambiguous) {
        check(read.image && read.image->data.empty() && read.resume == bytes.size());
    }

    for (const std::size_t start : {std::size_t{0}, std::size_t{2}, bytes.size() / 2}) {
        check_end(bytes, start, "");
        check_end(bytes, start, ">");
        check_end(bytes, start, "~>");
    }

    // The content reader meets the same image only when "BI" is a token of
    // its own.
    if (bytes.size() > 2 && !cos::is_white(bytes[2]) && !cos::is_delimiter(bytes[2])) return 0;
    const content::Parsed parsed = content::parse_with_limit(bytes, content::no_limit, reader);
    check(parsed.ambiguous_images >= (read.ambiguous ? 1u : 0u));
    if (read.image) {
        check(!parsed.ops.empty() && parsed.ops[0].image == read.image);
        check(parsed.ops[0].range == (content::ByteRange{0, read.resume}));
        base::ByteVector written;
        content::write_op(parsed.ops[0], written);
        (void)content::parse_with_limit(written, content::no_limit);
    }
    return 0;
}
