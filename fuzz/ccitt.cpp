// Fax decoding: the first 7 bytes hold the parameters: K (signed), flags
// (bit 0 EncodedByteAlign, 1 EndOfLine, 2 EndOfBlock, 3 BlackIs1), Columns
// (big-endian 16 bits), Rows (big-endian 16 bits), DamagedRowsBeforeError;
// the rest is the fax data.
#include <cstdint>

#include "codec_check.hpp"
#include "filters/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::filters;
    if (size < 7) return 0;
    // Room for any picture the seeds hold, small enough to run fast.
    constexpr std::uint64_t limit = 4u << 20;
    ccitt::Params p;
    p.k = static_cast<std::int8_t>(data[0]);
    p.encoded_byte_align = (data[1] & 1) != 0;
    p.end_of_line = (data[1] & 2) != 0;
    p.end_of_block = (data[1] & 4) != 0;
    p.black_is_1 = (data[1] & 8) != 0;
    p.columns = (data[2] << 8) | data[3];
    p.rows = (data[4] << 8) | data[5];
    p.damaged_rows_before_error = data[6];
    const auto image = ccitt::decode(ByteSpan(data + 7, size - 7), p, limit);
    if (image) quillery::fuzz::check_image(*image, limit);
    return 0;
}
