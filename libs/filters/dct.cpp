// The JPEG decoder over libjpeg-turbo. libjpeg reports fatal errors through
// a callback that must not return; ours records the message and longjmps
// back to the decoding function, so a damaged stream is an error result and
// never ends the process. Only plain data lives in the frames the jump
// crosses.
#include <fmt/format.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include "filters/image_codecs.hpp"

extern "C" {
#include <jpeglib.h>
}

namespace quillery::filters::dct {
namespace {

constexpr std::string_view filter_name = "DCTDecode";

// Progressive files have a handful of scans; thousands of them only make a
// small file cost minutes of decoding.
constexpr int max_scans = 500;

// libjpeg's working memory (coefficient buffers of progressive files, about
// two bytes per sample) may reach this multiple of the output, plus a fixed
// allowance for tables and row buffers.
constexpr std::uint64_t memory_factor = 3;
constexpr std::uint64_t memory_allowance = 32u << 20;

struct ErrorManager {
    jpeg_error_mgr pub; // first: libjpeg sees a jpeg_error_mgr*
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings_kept;
    char warnings[max_codec_warnings][JMSG_LENGTH_MAX];
};

struct Progress {
    jpeg_progress_mgr pub; // first
    bool too_many_scans;
};

[[noreturn]] void error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void emit_message(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return; // trace messages
    ++cinfo->err->num_warnings;
    if (err->warnings_kept < static_cast<int>(max_codec_warnings)) {
        (*cinfo->err->format_message)(cinfo, err->warnings[err->warnings_kept]);
        ++err->warnings_kept;
    }
}

void output_message(j_common_ptr) {}

void progress_monitor(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* progress = reinterpret_cast<Progress*>(cinfo->progress);
    if (dinfo->is_decompressor && dinfo->input_scan_number > max_scans) {
        progress->too_many_scans = true;
        std::snprintf(reinterpret_cast<ErrorManager*>(cinfo->err)->message, JMSG_LENGTH_MAX,
                      "more than %d scans", max_scans);
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
    }
}

// Everything the jump may cross or come back to.
struct Job {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Progress progress;
    const Params* params;
    std::uint64_t limit;
    DecodedImage* image;
    ByteVector* out;
    JDIMENSION rows_done;
    bool created;
    bool over_limit;
    bool started;
};

void choose_color_spaces(Job& job) {
    jpeg_decompress_struct& c = job.cinfo;
    const auto& requested = job.params->color_transform;
    // An Adobe marker's transform byte decides; libjpeg has read it already.
    if (!c.saw_Adobe_marker && requested) {
        const bool transform = *requested != 0;
        if (c.num_components == 3) c.jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
        if (c.num_components == 4) c.jpeg_color_space = transform ? JCS_YCCK : JCS_CMYK;
    }
    switch (c.num_components) {
    case 1: c.out_color_space = JCS_GRAYSCALE; break;
    case 3: c.out_color_space = JCS_RGB; break;
    case 4: c.out_color_space = JCS_CMYK; break;
    default:
        c.jpeg_color_space = JCS_UNKNOWN;
        c.out_color_space = JCS_UNKNOWN;
        break;
    }
    if (c.jpeg_color_space == JCS_UNKNOWN) c.out_color_space = JCS_UNKNOWN;
}

// Runs libjpeg; returns false after a fatal libjpeg error (err.message).
// No object with a destructor may be created in this frame after setjmp.
bool run(Job& job, ByteSpan data) {
    jpeg_decompress_struct& c = job.cinfo;
    if (setjmp(job.err.jump) != 0) return false;
    jpeg_create_decompress(&c);
    job.created = true;
    c.progress = &job.progress.pub;
    jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(job.err.message, JMSG_LENGTH_MAX, "no image in the data");
        return false;
    }
    choose_color_spaces(job);
    jpeg_calc_output_dimensions(&c);
    const std::uint64_t row = std::uint64_t{c.output_width} * c.out_color_components;
    if (c.output_width == 0 || c.output_height == 0 || c.output_width > max_image_side ||
        c.output_height > max_image_side || row * c.output_height > job.limit) {
        job.over_limit = true;
        return false;
    }
    const std::uint64_t memory = memory_factor * row * c.output_height + memory_allowance;
    c.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(memory, std::numeric_limits<long>::max()));
    job.out->resize(static_cast<std::size_t>(row * c.output_height));
    jpeg_start_decompress(&c);
    job.started = true;
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[1] = {job.out->data() + static_cast<std::size_t>(row) * c.output_scanline};
        if (jpeg_read_scanlines(&c, rows, 1) != 1) break;
        job.rows_done = c.output_scanline;
    }
    jpeg_finish_decompress(&c);
    return true;
}

} // namespace

std::expected<DecodedImage, FilterError> decode(ByteSpan data, const Params& params,
                                                std::uint64_t limit) {
    if (data.empty())
        return std::unexpected(FilterError::corrupt(std::string(filter_name), "no data"));
    DecodedImage image;
    ByteVector out;
    auto job = std::make_unique<Job>();
    std::memset(job.get(), 0, sizeof(Job));
    job->params = &params;
    job->limit = limit;
    job->image = &image;
    job->out = &out;
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = error_exit;
    job->err.pub.emit_message = emit_message;
    job->err.pub.output_message = output_message;
    job->progress.pub.progress_monitor = progress_monitor;

    const bool ok = run(*job, data);
    jpeg_decompress_struct& c = job->cinfo;
    for (int i = 0; i < job->err.warnings_kept; ++i)
        image.warnings.emplace_back(job->err.warnings[i]);
    // A fatal error after every row was delivered (in the end-of-image
    // checks) leaves a whole picture: keep it and the message as a warning.
    const bool complete = job->started && job->rows_done == c.output_height;
    if (!ok && !complete) {
        const bool over = job->over_limit;
        const std::string message = job->err.message;
        if (job->created) jpeg_destroy_decompress(&c);
        if (over) return std::unexpected(FilterError::limit_exceeded(limit));
        return std::unexpected(FilterError::corrupt(std::string(filter_name), message));
    }
    if (!ok && image.warnings.size() < max_codec_warnings)
        image.warnings.emplace_back(job->err.message);

    image.width = c.output_width;
    image.height = c.output_height;
    image.components = static_cast<std::uint8_t>(c.out_color_components);
    image.bits_per_component = 8;
    switch (c.out_color_space) {
    case JCS_GRAYSCALE: image.family = ColorFamily::Gray; break;
    case JCS_RGB: image.family = ColorFamily::Rgb; break;
    case JCS_CMYK: image.family = ColorFamily::Cmyk; break;
    default: image.family = ColorFamily::None; break;
    }
    image.adobe = c.saw_Adobe_marker != 0;
    image.adobe_transform = c.Adobe_transform;
    image.color_transformed = (c.jpeg_color_space == JCS_YCbCr && c.out_color_space == JCS_RGB) ||
                              (c.jpeg_color_space == JCS_YCCK && c.out_color_space == JCS_CMYK);
    jpeg_destroy_decompress(&c);
    image.bytes = std::move(out);
    return image;
}

} // namespace quillery::filters::dct
