// Image codecs: the decoders behind DCTDecode (JPEG), JPXDecode (JPEG 2000),
// JBIG2Decode and CCITTFaxDecode. Unlike the general-purpose filters they
// know the picture they decode, so each returns the samples together with a
// report of what it found (size, components, depth, colour hints, alpha).
//
// Every decoder checks the image's dimensions and its output size against the
// caller's byte limit before it allocates the output, keeps its working memory
// bounded, and turns damaged or hostile data into a FilterError (kind Corrupt,
// Unsupported or LimitExceeded); nothing here aborts, exits or throws. The
// decoders keep no state between calls and may run on any thread at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "filters/filters.hpp"

namespace quillery::filters {

// The colour family an image codec found in its data; None when the data
// says nothing the caller could use.
enum class ColorFamily : std::uint8_t { None, Gray, Rgb, Cmyk };

// What the image's dictionary tells a codec, all optional hints.
struct ImageHints {
    // The device size the image is about to be drawn at; the JPEG 2000
    // decoder may decode at a reduced resolution that still covers it.
    std::optional<std::uint32_t> target_width;
    std::optional<std::uint32_t> target_height;
    // The dictionary's Width and Height (0 when absent).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The dictionary's colour space is Indexed: JPEG 2000 palette indices are
    // returned as they are, not expanded through the codestream's palette.
    bool indexed = false;
    // The dictionary's BitsPerComponent, when given.
    std::optional<std::uint8_t> bits_per_component;
    // The dictionary has a ColorSpace, and its number of components.
    bool has_color_space = false;
    std::uint8_t color_components = 0;
    // SMaskInData is non-zero: a JPEG 2000 opacity channel is split off as
    // the alpha plane rather than dropped.
    bool smask_in_data = false;
};

// A decoded picture: samples rows top to bottom, components interleaved,
// each row starting on a byte boundary and holding
// ceil(width * components * bits_per_component / 8) bytes.
struct DecodedImage {
    ByteVector bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t components = 0;
    std::uint8_t bits_per_component = 0;
    ColorFamily family = ColorFamily::None;

    // JPEG: an Adobe APP14 marker was present, and its transform byte
    // (0 none, 1 YCbCr, 2 YCCK). Four-component data of Adobe files is
    // stored inverted (0 = full ink); the samples are returned as stored, so
    // such images need the inverted Decode array [1 0 1 0 1 0 1 0], which
    // the files normally carry.
    bool adobe = false;
    std::uint8_t adobe_transform = 0;
    // JPEG: the colour transform (YCbCr to RGB or YCCK to CMYK) was applied.
    bool color_transformed = false;

    // JPEG 2000: the precision of the coded samples (the returned samples
    // are always 8-bit: lower and higher precisions are scaled to 0..255,
    // palette indices are kept as they are), the embedded colour space
    // (its enumerated value from the colr box, 0 when none), an embedded ICC
    // profile, and the opacity channel (one byte per pixel at the image's
    // width and height) with whether it is premultiplied.
    std::uint8_t source_precision = 0;
    std::uint32_t embedded_color_space = 0;
    std::optional<ByteVector> icc_profile;
    std::optional<ByteVector> alpha;
    bool alpha_premultiplied = false;
    // JPEG 2000: the resolution levels dropped to approach the target size
    // (the width and height above are the reduced ones).
    std::uint8_t reduction = 0;

    // Messages the codec reported while it went on (damaged but decodable
    // data): at most max_codec_warnings, in order.
    std::vector<std::string> warnings;
};

// At most this many codec warnings are kept per image: a damaged stream can
// repeat the same complaint for every row.
inline constexpr std::size_t max_codec_warnings = 16;

// No image side may exceed this (the largest the raster can draw, and what
// keeps width * height * components within 64 bits everywhere).
inline constexpr std::uint32_t max_image_side = 1u << 20;

namespace dct {

struct Params {
    // DecodeParms ColorTransform: 0 no transform, 1 transform (YCbCr to
    // RGB for three components, YCCK to CMYK for four). An Adobe marker's
    // transform byte takes precedence. Absent: what the markers say, as
    // djpeg reads them: three components are YCbCr unless their identifiers
    // are R, G, B; four are CMYK.
    std::optional<std::int64_t> color_transform;
};

// Decodes a baseline or progressive JPEG to 8-bit samples (gray, RGB, CMYK
// as stored). `limit`: the most output bytes allowed.
std::expected<DecodedImage, FilterError> decode(ByteSpan data, const Params& params,
                                                std::uint64_t limit);

} // namespace dct

namespace jpx {

// Decodes a JP2 file or a raw J2K codestream to 8-bit samples, reduced in
// resolution when the hints' target size allows. The colour components come
// first, the opacity channel goes to `alpha` when hints.smask_in_data is set
// (and is dropped otherwise). `limit`: the most output bytes allowed; the
// decoder's own working memory is bounded by a multiple of it.
std::expected<DecodedImage, FilterError> decode(ByteSpan data, const ImageHints& hints,
                                                std::uint64_t limit);

} // namespace jpx

namespace jbig2 {

struct Params {
    // The decoded data of the JBIG2Globals stream, empty when there is none.
    ByteSpan globals;
};

// Decodes the first page of an embedded JBIG2 stream to 1-bit gray samples
// with 0 = black (the PDF sense, the inverse of JBIG2's). `limit`: the most
// output bytes allowed; pages and regions larger than it are refused from
// their segment headers, jbig2dec's working memory is capped (a refused
// allocation is LimitExceeded), and so are the number of symbols a stream
// may place and the steps jbig2dec may take (damaged symbol dictionaries can
// make it loop without end).
std::expected<DecodedImage, FilterError> decode(ByteSpan data, const Params& params,
                                                std::uint64_t limit);

} // namespace jbig2

namespace ccitt {

// DecodeParms of CCITTFaxDecode with the defaults of absent keys.
struct Params {
    std::int64_t k = 0; // < 0 Group 4, 0 Group 3 1D, > 0 Group 3 mixed 1D/2D
    bool encoded_byte_align = false;
    std::int64_t columns = 1728;
    std::int64_t rows = 0;    // 0: as many rows as the data holds
    bool end_of_line = false; // EOL codes are required before each row
    bool end_of_block = true; // the data ends with EOFB / RTC
    bool black_is_1 = false;
    std::int64_t damaged_rows_before_error = 0;
};

// Decodes fax data to 1-bit gray samples, 0 = black unless black_is_1
// (bits past the last column are 0). Rows stop at `rows`, at an
// end-of-block mark or where the data ends. A damaged row ends the image
// unless Group 3 data may resynchronise at its next EOL (then the row repeats
// the one above, up to damaged_rows_before_error times); the rows before the
// damage are returned with the damage among the warnings, and data with no
// decodable row is Corrupt. `limit`: the most output bytes allowed.
std::expected<DecodedImage, FilterError> decode(ByteSpan data, const Params& params,
                                                std::uint64_t limit);

} // namespace ccitt

// The parameters of whichever codec a filter names.
struct CodecParams {
    dct::Params dct;
    jbig2::Params jbig2;
    ccitt::Params ccitt;
};

// Decodes with the codec of `kind` (DCTDecode, JPXDecode, JBIG2Decode or
// CCITTFaxDecode); any other kind is Unsupported.
std::expected<DecodedImage, FilterError> decode_image(Filter::Kind kind, ByteSpan data,
                                                      const CodecParams& params,
                                                      const ImageHints& hints, std::uint64_t limit);

} // namespace quillery::filters
