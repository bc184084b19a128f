// The JPEG 2000 decoder over OpenJPEG, reading from memory. The codestream's
// size segment is read and checked here first (image size, tiles,
// components), so that nothing hostile reaches the library's allocations;
// then the library decodes at the resolution the target size allows.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/image_codecs.hpp"

extern "C" {
#include <openjpeg.h>
}

namespace quillery::filters::jpx {
namespace {

constexpr std::string_view filter_name = "JPXDecode";

// More components than any colour space with alpha needs; the library keeps
// per-component coding parameters for every tile.
constexpr std::uint32_t max_components = 32;
// The library allocates about a kilobyte of coding parameters per tile and
// component when it reads the header.
constexpr std::uint64_t max_tile_components = 1u << 16;
// JP2 boxes are walked to the codestream at most this deep in the file.
constexpr int max_boxes = 256;

std::uint32_t be32(ByteSpan d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
           (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}
std::uint16_t be16(ByteSpan d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

constexpr std::uint8_t jp2_signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                          0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

struct Siz {
    std::uint32_t width, height; // of the reference grid's image area
    std::uint32_t x0, y0;
    std::uint64_t tiles;
    std::uint32_t components;
};

// Where the codestream starts: 0 for a raw codestream, inside the jp2c box
// of a JP2 file.
std::expected<std::size_t, std::string> codestream_at(ByteSpan d, bool jp2) {
    if (!jp2) return 0;
    std::size_t at = 0;
    for (int i = 0; i < max_boxes && at + 8 <= d.size(); ++i) {
        std::uint64_t length = be32(d, at);
        const std::uint32_t type = be32(d, at + 4);
        std::size_t head = 8;
        if (length == 1) {
            if (at + 16 > d.size()) break;
            length = (std::uint64_t{be32(d, at + 8)} << 32) | be32(d, at + 12);
            head = 16;
        } else if (length == 0) {
            length = d.size() - at; // to the end of the file
        }
        if (type == 0x6A703263) return at + head; // 'jp2c'
        if (length < head || length > d.size() - at) break;
        at += static_cast<std::size_t>(length);
    }
    return std::unexpected("no codestream in the JP2 file");
}

std::expected<Siz, std::string> read_siz(ByteSpan d, std::size_t at) {
    if (at + 4 + 38 > d.size() || be16(d, at) != 0xFF4F || be16(d, at + 2) != 0xFF51)
        return std::unexpected("no size segment");
    const std::size_t s = at + 4;
    const std::uint32_t xsiz = be32(d, s + 4), ysiz = be32(d, s + 8);
    const std::uint32_t x0 = be32(d, s + 12), y0 = be32(d, s + 16);
    const std::uint32_t xt = be32(d, s + 20), yt = be32(d, s + 24);
    const std::uint32_t xt0 = be32(d, s + 28), yt0 = be32(d, s + 32);
    const std::uint32_t csiz = be16(d, s + 36);
    if (xsiz <= x0 || ysiz <= y0) return std::unexpected("an empty image area");
    if (xt == 0 || yt == 0 || xt0 > x0 || yt0 > y0) return std::unexpected("a bad tile grid");
    if (csiz == 0 || csiz > max_components)
        return std::unexpected(fmt::format("{} components", csiz));
    const std::uint64_t across = (std::uint64_t{xsiz} - xt0 + xt - 1) / xt;
    const std::uint64_t down = (std::uint64_t{ysiz} - yt0 + yt - 1) / yt;
    return Siz{xsiz - x0, ysiz - y0, x0, y0, across * down, csiz};
}

// The in-memory source the library reads from.
struct Source {
    ByteSpan data;
    std::size_t pos = 0;
};

OPJ_SIZE_T read_fn(void* buffer, OPJ_SIZE_T n, void* user) {
    auto& s = *static_cast<Source*>(user);
    if (s.pos >= s.data.size()) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t take = std::min<std::size_t>(n, s.data.size() - s.pos);
    std::memcpy(buffer, s.data.data() + s.pos, take);
    s.pos += take;
    return take;
}
OPJ_OFF_T skip_fn(OPJ_OFF_T n, void* user) {
    auto& s = *static_cast<Source*>(user);
    if (n < 0) {
        const auto back = static_cast<std::size_t>(-n);
        if (back > s.pos) return -1;
        s.pos -= back;
        return n;
    }
    const std::size_t ahead = std::min<std::size_t>(static_cast<std::size_t>(n),
                                                    s.data.size() - std::min(s.pos, s.data.size()));
    s.pos += ahead;
    return static_cast<OPJ_OFF_T>(ahead);
}
OPJ_BOOL seek_fn(OPJ_OFF_T n, void* user) {
    auto& s = *static_cast<Source*>(user);
    if (n < 0 || static_cast<std::uint64_t>(n) > s.data.size()) return OPJ_FALSE;
    s.pos = static_cast<std::size_t>(n);
    return OPJ_TRUE;
}

struct Messages {
    std::string error;
    std::vector<std::string> warnings;
};

std::string trimmed(const char* msg) {
    std::string s = msg != nullptr ? msg : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}
void on_error(const char* msg, void* user) {
    auto& m = *static_cast<Messages*>(user);
    if (m.error.empty()) m.error = trimmed(msg);
}
void on_warning(const char* msg, void* user) {
    auto& m = *static_cast<Messages*>(user);
    if (m.warnings.size() < max_codec_warnings) m.warnings.push_back(trimmed(msg));
}
void on_info(const char*, void*) {}

// Owners of the library's objects.
struct Handles {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~Handles() {
        if (image != nullptr) opj_image_destroy(image);
        if (stream != nullptr) opj_stream_destroy(stream);
        if (codec != nullptr) opj_destroy_codec(codec);
    }
};

std::uint32_t reduced(std::uint32_t size, std::uint32_t r) {
    return static_cast<std::uint32_t>((std::uint64_t{size} + (std::uint64_t{1} << r) - 1) >> r);
}

// The most resolution levels to drop while the image still covers the
// target: at most levels - 1.
std::uint32_t reduction_for(const ImageHints& hints, const Siz& siz, std::uint32_t levels) {
    if (!hints.target_width || !hints.target_height || *hints.target_width == 0 ||
        *hints.target_height == 0)
        return 0;
    std::uint32_t r = 0;
    while (r + 1 < levels && r < 31 && reduced(siz.width, r + 1) >= *hints.target_width &&
           reduced(siz.height, r + 1) >= *hints.target_height)
        ++r;
    return r;
}

// A sample of a component at precision `prec` brought to 0..255.
std::uint8_t to_byte(std::int64_t v, const opj_image_comp_t& c, bool keep) {
    const std::uint32_t prec = std::clamp<std::uint32_t>(c.prec, 1, 31);
    if (c.sgnd) v += std::int64_t{1} << (prec - 1);
    const std::int64_t maxv = (std::int64_t{1} << prec) - 1;
    v = std::clamp<std::int64_t>(v, 0, maxv);
    if (keep || prec == 8) return static_cast<std::uint8_t>(std::min<std::int64_t>(v, 255));
    return static_cast<std::uint8_t>((v * 255 + maxv / 2) / maxv);
}

// The component sample under output pixel (x, y), subsampled components
// replicated.
std::int64_t sample(const opj_image_comp_t& c, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                    std::uint32_t h) {
    if (c.w == 0 || c.h == 0 || c.data == nullptr) return 0;
    const std::uint64_t cx =
        c.w == w ? x : std::min<std::uint64_t>(c.w - 1, std::uint64_t{x} * c.w / w);
    const std::uint64_t cy =
        c.h == h ? y : std::min<std::uint64_t>(c.h - 1, std::uint64_t{y} * c.h / h);
    return c.data[cy * c.w + cx];
}

// sYCC to RGB at the components' own precision.
void sycc_to_rgb(std::int64_t& a, std::int64_t& b, std::int64_t& c, std::uint32_t prec) {
    const int offset = 1 << (prec - 1);
    const int upb = (1 << prec) - 1;
    const int y = static_cast<int>(a), cb = static_cast<int>(b) - offset,
              cr = static_cast<int>(c) - offset;
    const int r = y + static_cast<int>(1.402 * static_cast<float>(cr));
    const int g =
        y - static_cast<int>(0.344 * static_cast<float>(cb) + 0.714 * static_cast<float>(cr));
    const int bl = y + static_cast<int>(1.772 * static_cast<float>(cb));
    a = std::clamp(r, 0, upb);
    b = std::clamp(g, 0, upb);
    c = std::clamp(bl, 0, upb);
}

std::uint32_t enumerated(OPJ_COLOR_SPACE cs) {
    switch (cs) {
    case OPJ_CLRSPC_SRGB: return 16;
    case OPJ_CLRSPC_GRAY: return 17;
    case OPJ_CLRSPC_SYCC: return 18;
    case OPJ_CLRSPC_EYCC: return 24;
    case OPJ_CLRSPC_CMYK: return 12;
    default: return 0;
    }
}

// One decoding run, reduced towards the target when `reduce` allows.
std::expected<DecodedImage, FilterError> attempt(ByteSpan data, bool jp2, const Siz& siz_value,
                                                 const ImageHints& hints, std::uint64_t limit,
                                                 bool reduce, std::uint32_t& reduction) {
    const auto corrupt = [](std::string detail) {
        return std::unexpected(FilterError::corrupt(std::string(filter_name), std::move(detail)));
    };
    const Siz* siz = &siz_value;
    Messages messages;
    Source source{data};
    Handles h;
    h.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (h.codec == nullptr) return corrupt("the decoder could not start");
    opj_set_error_handler(h.codec, on_error, &messages);
    opj_set_warning_handler(h.codec, on_warning, &messages);
    opj_set_info_handler(h.codec, on_info, &messages);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // An Indexed colour space in the dictionary takes the palette indices.
    if (hints.indexed) parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(h.codec, &parameters)) return corrupt("the decoder could not start");

    h.stream = opj_stream_create(1 << 16, OPJ_TRUE);
    if (h.stream == nullptr) return corrupt("the decoder could not start");
    opj_stream_set_user_data(h.stream, &source, nullptr);
    opj_stream_set_user_data_length(h.stream, data.size());
    opj_stream_set_read_function(h.stream, read_fn);
    opj_stream_set_skip_function(h.stream, skip_fn);
    opj_stream_set_seek_function(h.stream, seek_fn);

    if (!opj_read_header(h.stream, h.codec, &h.image) || h.image == nullptr)
        return corrupt(messages.error.empty() ? "unreadable header" : messages.error);

    std::uint32_t levels = 33;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(h.codec)) {
        if (info->m_default_tile_info.tccp_info != nullptr) {
            for (std::uint32_t i = 0; i < info->nbcomps; ++i)
                levels = std::min(levels, info->m_default_tile_info.tccp_info[i].numresolutions);
        }
        opj_destroy_cstr_info(&info);
    }
    const std::uint32_t r = reduce ? reduction_for(hints, *siz, levels) : 0;
    reduction = r;

    // The output and the library's samples (four bytes each) at the decoded
    // resolution stay within the limit before anything is decoded.
    const std::uint32_t width = reduced(siz->x0 + siz->width, r) - reduced(siz->x0, r);
    const std::uint32_t height = reduced(siz->y0 + siz->height, r) - reduced(siz->y0, r);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (width == 0 || height == 0) return corrupt("an empty image");
    if (pixels * h.image->numcomps > limit)
        return std::unexpected(FilterError::limit_exceeded(limit));
    if (r > 0 && !opj_set_decoded_resolution_factor(h.codec, r))
        return corrupt(messages.error.empty() ? "bad resolution" : messages.error);

    if (!opj_decode(h.codec, h.stream, h.image))
        return corrupt(messages.error.empty() ? "undecodable data" : messages.error);
    opj_end_decompress(h.codec, h.stream);

    const opj_image_t& img = *h.image;
    if (img.numcomps == 0 || img.comps == nullptr) return corrupt("no components");
    const opj_image_comp_t& first = img.comps[0];
    const std::uint32_t w = first.w, hgt = first.h;
    if (w == 0 || hgt == 0 || first.data == nullptr) return corrupt("no samples");
    if (std::uint64_t{w} * hgt * img.numcomps > limit)
        return std::unexpected(FilterError::limit_exceeded(limit));

    // Colour channels first; the opacity channel apart.
    std::vector<std::uint32_t> colour;
    std::optional<std::uint32_t> alpha;
    for (std::uint32_t i = 0; i < img.numcomps; ++i) {
        if (img.comps[i].data == nullptr) return corrupt("a component without samples");
        if (img.comps[i].alpha != 0 && !alpha) {
            alpha = i;
        } else {
            colour.push_back(i);
        }
    }
    const bool gray_like = img.color_space == OPJ_CLRSPC_GRAY;
    const bool rgb_like = img.color_space == OPJ_CLRSPC_SRGB || img.color_space == OPJ_CLRSPC_SYCC;
    if (!alpha && !hints.indexed) {
        // No channel definition: one channel beyond what the colour space
        // needs is the opacity.
        const std::size_t needed = hints.has_color_space && hints.color_components > 0
                                       ? hints.color_components
                                       : (gray_like  ? 1
                                          : rgb_like ? 3
                                                     : 0);
        if (needed > 0 && colour.size() == needed + 1) {
            alpha = colour.back();
            colour.pop_back();
        }
    }
    if (hints.indexed) colour.resize(1);
    if (hints.has_color_space && hints.color_components > 0 &&
        colour.size() > hints.color_components)
        colour.resize(hints.color_components);
    if (colour.size() > 4 && !hints.has_color_space) colour.resize(4);

    DecodedImage image;
    const auto n = static_cast<std::uint8_t>(colour.size());
    image.width = w;
    image.height = hgt;
    image.components = n;
    image.bits_per_component = 8;
    image.source_precision = static_cast<std::uint8_t>(std::min<std::uint32_t>(first.prec, 255));
    image.embedded_color_space = enumerated(img.color_space);
    image.reduction = static_cast<std::uint8_t>(r);
    if (img.icc_profile_buf != nullptr && img.icc_profile_len > 0)
        image.icc_profile =
            ByteVector(img.icc_profile_buf, img.icc_profile_buf + img.icc_profile_len);
    if (hints.indexed) {
        image.family = ColorFamily::None;
    } else if (img.color_space == OPJ_CLRSPC_CMYK || (n == 4 && !rgb_like)) {
        image.family = ColorFamily::Cmyk;
    } else if (n >= 3) {
        image.family = ColorFamily::Rgb;
    } else if (n == 1) {
        image.family = ColorFamily::Gray;
    }
    const bool sycc = img.color_space == OPJ_CLRSPC_SYCC && n == 3 && !hints.indexed;

    image.bytes.resize(static_cast<std::size_t>(std::uint64_t{w} * hgt * n));
    std::uint8_t* out = image.bytes.data();
    for (std::uint32_t y = 0; y < hgt; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (sycc) {
                std::int64_t v[3];
                for (int c = 0; c < 3; ++c) {
                    const opj_image_comp_t& comp = img.comps[colour[c]];
                    v[c] = sample(comp, x, y, w, hgt);
                    if (comp.sgnd)
                        v[c] += std::int64_t{1}
                                << (std::clamp<std::uint32_t>(comp.prec, 1, 31) - 1);
                }
                const std::uint32_t prec = std::clamp<std::uint32_t>(first.prec, 1, 16);
                sycc_to_rgb(v[0], v[1], v[2], prec);
                for (int c = 0; c < 3; ++c) {
                    opj_image_comp_t unsigned_comp = img.comps[colour[c]];
                    unsigned_comp.sgnd = 0;
                    unsigned_comp.prec = prec;
                    *out++ = to_byte(v[c], unsigned_comp, false);
                }
                continue;
            }
            for (const std::uint32_t c : colour) {
                *out++ = to_byte(sample(img.comps[c], x, y, w, hgt), img.comps[c], hints.indexed);
            }
        }
    }
    if (alpha && hints.smask_in_data) {
        const opj_image_comp_t& a = img.comps[*alpha];
        ByteVector plane(static_cast<std::size_t>(std::uint64_t{w} * hgt));
        std::size_t i = 0;
        for (std::uint32_t y = 0; y < hgt; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                plane[i++] = to_byte(sample(a, x, y, w, hgt), a, false);
        image.alpha = std::move(plane);
        image.alpha_premultiplied = a.alpha == 2;
    }
    image.warnings = std::move(messages.warnings);
    return image;
}

} // namespace

std::expected<DecodedImage, FilterError> decode(ByteSpan data, const ImageHints& hints,
                                                std::uint64_t limit) {
    const auto corrupt = [](std::string detail) {
        return std::unexpected(FilterError::corrupt(std::string(filter_name), std::move(detail)));
    };
    const bool jp2 = data.size() >= sizeof jp2_signature &&
                     std::memcmp(data.data(), jp2_signature, sizeof jp2_signature) == 0;
    const bool j2k = data.size() >= 4 && be16(data, 0) == 0xFF4F && be16(data, 2) == 0xFF51;
    if (!jp2 && !j2k) return corrupt("not JPEG 2000 data");
    const auto start = codestream_at(data, jp2);
    if (!start) return corrupt(start.error());
    const auto siz = read_siz(data, *start);
    if (!siz) return corrupt(siz.error());
    if (siz->width > max_image_side || siz->height > max_image_side)
        return corrupt(fmt::format("an image of {} x {} pixels", siz->width, siz->height));
    if (siz->tiles * siz->components > max_tile_components)
        return corrupt(fmt::format("{} tiles of {} components", siz->tiles, siz->components));
    std::uint32_t reduction = 0;
    auto image = attempt(data, jp2, *siz, hints, limit, true, reduction);
    // A tile with fewer resolution levels than the main header says cannot
    // be reduced: decode at full size then.
    if (!image && image.error().kind() == FilterError::Kind::Corrupt && reduction > 0)
        image = attempt(data, jp2, *siz, hints, limit, false, reduction);
    return image;
}

} // namespace quillery::filters::jpx
