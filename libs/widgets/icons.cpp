#include "widgets/icons.hpp"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quillery::widgets {

namespace {

// Decodes as UTF-8, replacing invalid sequences by U+FFFD, so that a damaged
// source never reaches the SVG parser as broken text.
std::string valid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len != 0 && i + len <= in.size();
        for (std::size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(in[i + k]) >> 6) == 2;
        if (ok && len > 1) {
            // overlong forms, surrogates and values above U+10FFFF are invalid
            std::uint32_t cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
            static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

constexpr std::array<std::string_view, 21> rtl_mirrored{
    "undo",          "redo",          "undo-2",        "redo-2",
    "log-out",       "arrow-left",    "arrow-right",   "arrow-up-right",
    "panel-left",    "panel-right",   "file-input",    "file-output",
    "chevron-left",  "chevron-right", "chevrons-left", "chevrons-right",
    "external-link", "tool-p-text-indent", "tool-p-text-outdent",
    "tool-t-database-import", "tool-t-database-export",
};

// Tools and commands whose icon is not their catalogue icon.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> tool_icons{{
    {"comment.export", "tool-t-message-up"},
    {"comment.import", "tool-t-message-down"},
    {"comment.square", "square"},
    {"create.file", "file-input"},
    {"edit.background", "tool-t-photo-plus"},
    {"edit.background.remove", "tool-t-photo-minus"},
    {"edit.background.update", "tool-t-photo-cog"},
    {"edit.redo", "redo-2"},
    {"edit.undo", "undo-2"},
    {"edit.watermark", "tool-t-droplet"},
    {"edit.watermark.remove", "tool-t-droplet-off"},
    {"edit.watermark.update", "tool-t-droplet-cog"},
    {"export.docx", "tool-p-file-doc"},
    {"export.html", "tool-p-file-html"},
    {"export.image", "tool-p-file-png"},
    {"export.pptx", "tool-p-file-ppt"},
    {"export.text", "tool-p-file-txt"},
    {"export.xlsx", "tool-p-file-xls"},
    {"form.export_data", "tool-t-database-export"},
    {"form.import_data", "tool-t-database-import"},
    {"import.excel", "tool-t-file-type-xls"},
    {"import.html", "tool-t-file-type-html"},
    {"import.powerpoint", "tool-t-file-type-ppt"},
    {"import.word", "tool-t-file-type-docx"},
    {"page.cut", "tool-t-cut"},
    {"page.extract", "file-output"},
    {"page.rotate", "rotate-cw"},
    {"page.rotate_ccw", "rotate-ccw"},
    {"sign.fill.signature", "signature"},
    {"sign.fill.signature.change", "tool-t-signature"},
    {"sign.fill.signature.remove", "tool-t-signature-off"},
    {"workflow:bookmark-indent", "tool-p-text-indent"},
    {"workflow:bookmark-move-down", "tool-t-arrow-bar-down"},
    {"workflow:bookmark-move-up", "tool-t-arrow-bar-up"},
    {"workflow:bookmark-outdent", "tool-p-text-outdent"},
}};

} // namespace

SvgIconSet::SvgIconSet(std::span<const IconSource> table, const Options& options,
                       std::string uri_prefix, std::string fallback)
    : prefix_(std::move(uri_prefix)), fallback_(std::move(fallback)),
      empty_(std::make_shared<const std::string>()) {
    std::string stroke;
    if (options.stroke_width)
        stroke = "stroke-width=\"" + *options.stroke_width + "\"";
    for (const IconSource& src : table) {
        std::string svg = valid_utf8(src.svg);
        replace_all(svg, "currentColor", options.color);
        if (options.stroke_width)
            replace_all(svg, "stroke-width=\"2\"", stroke);
        map_[std::string(src.name)] = std::make_shared<const std::string>(std::move(svg));
    }
}

SvgIconSet::Source SvgIconSet::source(std::string_view name) const {
    Source s{prefix_ + std::string(name) + ".svg", empty_};
    if (auto it = map_.find(std::string(name)); it != map_.end())
        s.bytes = it->second;
    else if (auto fb = map_.find(fallback_); fb != map_.end())
        s.bytes = fb->second;
    return s;
}

const SvgIconSet& white_icons() {
    // A function-local static is initialised once, thread-safely.
    static const SvgIconSet set(icon_table, {"#ffffff", "1.75"}, "bytes://icons/", "square");
    return set;
}

bool mirrored_in_rtl(std::string_view name) {
    return std::ranges::find(rtl_mirrored, name) != rtl_mirrored.end();
}

std::string_view tool_name(std::string_view id, std::string_view fallback) {
    auto it = std::ranges::lower_bound(tool_icons, id, {}, [](const auto& p) { return p.first; });
    if (it != tool_icons.end() && it->first == id)
        return it->second;
    return fallback;
}

std::vector<std::uint8_t> rasterise_svg(std::string_view svg, int px) {
    if (svg.empty() || px <= 0 || px > IconAtlas::max_px)
        return {};
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                   svg.size(), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return {};
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(px), double(px)};
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> out;
    if (ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        out.resize(std::size_t(px) * px * 4);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < px; ++y)
            for (int x = 0; x < px; ++x) {
                std::uint32_t argb;
                std::memcpy(&argb, data + std::ptrdiff_t(y) * stride + x * 4, 4);
                std::uint8_t a = argb >> 24;
                auto straight = [a](std::uint32_t v) -> std::uint8_t {
                    return a == 0 ? 0 : std::uint8_t(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
                };
                std::uint8_t* o = &out[(std::size_t(y) * px + x) * 4];
                o[0] = straight((argb >> 16) & 0xFF);
                o[1] = straight((argb >> 8) & 0xFF);
                o[2] = straight(argb & 0xFF);
                o[3] = a;
            }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return out;
}

std::optional<AtlasEntry> IconAtlas::get(std::string_view name, int px) {
    px = std::clamp(px, 1, max_px);
    std::pair<std::string, int> key(set_.contains(name) ? name : std::string_view(set_.fallback()), px);
    if (auto it = cache_.find(key); it != cache_.end())
        return it->second;
    std::optional<AtlasEntry> entry;
    std::vector<std::uint8_t> img = rasterise_svg(*set_.source(key.first).bytes, px);
    if (!img.empty()) {
        constexpr int gap = 1; // keeps neighbours out of linear filtering
        if (shelf_x_ + px + gap > page_side) {
            shelf_x_ = 0;
            shelf_y_ += shelf_h_;
            shelf_h_ = 0;
        }
        if (pages_.empty() || shelf_y_ + px + gap > page_side) {
            pages_.push_back(Page{std::vector<std::uint8_t>(std::size_t(page_side) * page_side * 4, 0)});
            shelf_x_ = shelf_y_ = shelf_h_ = 0;
        }
        Page& page = pages_.back();
        for (int y = 0; y < px; ++y)
            std::memcpy(&page.pixels[(std::size_t(shelf_y_ + y) * page_side + shelf_x_) * 4],
                        &img[std::size_t(y) * px * 4], std::size_t(px) * 4);
        ++page.generation;
        constexpr float s = 1.0F / page_side;
        entry = AtlasEntry{pages_.size() - 1, shelf_x_, shelf_y_, px, px,
                           shelf_x_ * s, shelf_y_ * s, (shelf_x_ + px) * s, (shelf_y_ + px) * s};
        shelf_x_ += px + gap;
        shelf_h_ = std::max(shelf_h_, px + gap);
    }
    cache_.emplace(std::move(key), entry);
    return entry;
}

} // namespace quillery::widgets
