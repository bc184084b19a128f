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

// The icon of each tool and command id, sorted by id. Every id has an icon
// of its own; of these, only undo/redo, open/extract, import/export data and
// the bookmark indents point a direction.
constexpr std::array<std::pair<std::string_view, std::string_view>, 244> tool_icons{{
    {"a11y.alt_text", "type"},
    {"a11y.autotag", "tool-t-tags"},
    {"a11y.autotag_fields", "tool-t-forms"},
    {"a11y.check", "check"},
    {"a11y.find_untagged", "search"},
    {"a11y.reading_options", "book-open"},
    {"a11y.reading_order", "list-ordered"},
    {"a11y.report", "tool-t-report"},
    {"a11y.tags", "accessibility"},
    {"actions.archive", "tool-t-archive"},
    {"actions.distribution", "send"},
    {"actions.make_accessible", "tool-t-accessible"},
    {"actions.optimize_scans", "scan"},
    {"actions.wizard", "wand-sparkles"},
    {"ai.ask", "message-circle-reply"},
    {"ai.settings", "settings"},
    {"ai.summary", "file-text"},
    {"ai.translate", "languages"},
    {"bookmark.add", "bookmark"},
    {"bookmark.from_structure", "tool-t-hierarchy-2"},
    {"candidate.barcode", "tool-t-barcode"},
    {"candidate.flatten", "layers"},
    {"candidate.metadata", "info"},
    {"candidate.repair", "wrench"},
    {"comment.arrow", "move-right"},
    {"comment.attach", "paperclip"},
    {"comment.callout", "message-square-quote"},
    {"comment.caret", "text-cursor-input"},
    {"comment.circle", "circle"},
    {"comment.cloud", "cloud"},
    {"comment.eraser", "eraser"},
    {"comment.export", "tool-t-message-up"},
    {"comment.flatten", "tool-t-layers-union"},
    {"comment.freetext", "tool-p-textbox"},
    {"comment.hide_all", "tool-p-images"},
    {"comment.highlight", "highlighter"},
    {"comment.import", "tool-t-message-down"},
    {"comment.ink", "pencil"},
    {"comment.line", "tool-t-line"},
    {"comment.list", "list"},
    {"comment.note", "sticky-note"},
    {"comment.polygon", "tool-t-polygon"},
    {"comment.polyline", "tool-t-line-dashed"},
    {"comment.replace", "replace"},
    {"comment.square", "square"},
    {"comment.squiggly", "spline"},
    {"comment.stamp", "stamp"},
    {"comment.strikeout", "strikethrough"},
    {"comment.summarize", "message-square-text"},
    {"comment.underline", "underline"},
    {"create.blank", "tool-t-file"},
    {"create.clipboard", "clipboard-paste"},
    {"create.file", "file-input"},
    {"create.images", "image-plus"},
    {"create.multiple", "files"},
    {"create.multiple_separate", "columns-2"},
    {"doc.batch_metadata", "tool-t-file-info"},
    {"doc.cleanup_profiles", "sliders-horizontal"},
    {"doc.compare", "git-compare"},
    {"doc.repair_copy", "copy"},
    {"doc.submission_copy", "file-symlink"},
    {"docs.arabic_fonts", "tool-t-alphabet-latin"},
    {"docs.compress_print", "printer"},
    {"docs.compress_screen", "monitor"},
    {"docs.line_art", "pen-tool"},
    {"docs.markdown", "tool-p-file-md"},
    {"docs.ocr_review", "tool-t-scan-eye"},
    {"edit.advanced_search", "tool-t-list-search"},
    {"edit.attach", "tool-t-paperclip"},
    {"edit.background", "tool-t-photo-plus"},
    {"edit.background.remove", "tool-t-photo-minus"},
    {"edit.background.update", "tool-t-photo-cog"},
    {"edit.bates", "hash"},
    {"edit.column_select", "text-select"},
    {"edit.edit_text", "tool-t-text-plus"},
    {"edit.find", "pen-line"},
    {"edit.header_footer", "tool-t-layout-bottombar"},
    {"edit.header_footer.remove", "tool-t-link-off"},
    {"edit.header_footer.update", "tool-t-layout-bottombar-inactive"},
    {"edit.image", "image"},
    {"edit.image_background.remove", "trash"},
    {"edit.letterhead_overlay", "panels-top-left"},
    {"edit.link", "link"},
    {"edit.links_from_urls", "tool-t-world-www"},
    {"edit.redo", "redo-2"},
    {"edit.remove_links", "x"},
    {"edit.snapshot", "camera"},
    {"edit.text", "file-pen-line"},
    {"edit.undo", "undo-2"},
    {"edit.watermark", "tool-t-droplet"},
    {"edit.watermark.remove", "tool-t-droplet-off"},
    {"edit.watermark.update", "tool-t-droplet-cog"},
    {"export.all_images", "tool-t-photo"},
    {"export.docx", "tool-p-file-doc"},
    {"export.html", "tool-p-file-html"},
    {"export.image", "tool-p-file-png"},
    {"export.pptx", "tool-p-file-ppt"},
    {"export.ps", "tool-t-printer"},
    {"export.rtf", "file-down"},
    {"export.text", "tool-p-file-txt"},
    {"export.xlsx", "tool-p-file-xls"},
    {"file.save_as", "save"},
    {"form.add.button", "square-dashed-mouse-pointer"},
    {"form.add.checkbox", "tool-t-square-check"},
    {"form.add.combo", "tool-t-selector"},
    {"form.add.date", "tool-t-calendar"},
    {"form.add.image", "tool-t-photo-edit"},
    {"form.add.list", "list-checks"},
    {"form.add.radio", "circle-dot"},
    {"form.add.signature", "tool-t-writing-sign"},
    {"form.add.text", "tool-t-file-type-pdf"},
    {"form.add.text_table", "tool-p-table"},
    {"form.calculation_order", "tool-t-reorder"},
    {"form.clear", "tool-t-eraser"},
    {"form.detect", "tool-t-scan"},
    {"form.export_data", "tool-t-database-export"},
    {"form.field.properties", "settings-2"},
    {"form.fields", "align-center"},
    {"form.flatten", "tool-t-stack-pop"},
    {"form.import_data", "tool-t-database-import"},
    {"form.merge_data", "tool-t-arrows-join"},
    {"form.prepare", "align-justify"},
    {"form.tab_order.column", "columns-3"},
    {"form.tab_order.row", "rows-3"},
    {"form.tab_order.structure", "tool-t-arrows-sort"},
    {"import.excel", "tool-t-file-type-xls"},
    {"import.html", "tool-t-file-type-html"},
    {"import.powerpoint", "tool-t-file-type-ppt"},
    {"import.scan_images", "tool-p-scan"},
    {"import.scanner", "file-scan"},
    {"import.word", "tool-t-file-type-docx"},
    {"import.xps", "file-code"},
    {"js.actions", "tool-t-code-plus"},
    {"js.console", "square-terminal"},
    {"js.document", "tool-p-file-code"},
    {"measure.area", "square-dashed"},
    {"measure.distance", "tool-t-ruler-2"},
    {"measure.export", "tool-t-download"},
    {"measure.geo", "compass"},
    {"measure.info", "ruler"},
    {"measure.perimeter", "pentagon"},
    {"measure.scale", "tool-t-dimensions"},
    {"measure.snap", "tool-t-magnet"},
    {"ocr.correct", "tool-t-text-spellcheck"},
    {"ocr.enhance", "sparkles"},
    {"ocr.enhance_camera", "contrast"},
    {"ocr.recognize", "scan-text"},
    {"ocr.recognize_batch", "tool-t-layers-linked"},
    {"optimize.advanced", "filter"},
    {"optimize.audit", "gauge"},
    {"optimize.compress_advanced", "minimize-2"},
    {"optimize.reduce", "minimize"},
    {"page.bake_rotation", "tool-t-rotate-clockwise-2"},
    {"page.boxes", "crop"},
    {"page.collate_scans", "tool-t-photo-scan"},
    {"page.combine", "tool-t-files"},
    {"page.copy", "copy-plus"},
    {"page.crop", "tool-t-crop"},
    {"page.cut", "tool-t-cut"},
    {"page.delete", "trash-2"},
    {"page.duplicate", "tool-t-clipboard-copy"},
    {"page.extract", "file-output"},
    {"page.insert", "file-plus-2"},
    {"page.insert_blank", "file-plus"},
    {"page.number", "file-spreadsheet"},
    {"page.organize", "layout-grid"},
    {"page.paste", "align-left"},
    {"page.replace", "tool-t-replace"},
    {"page.reverse", "arrow-up-down"},
    {"page.reverse_selection", "tool-p-selection"},
    {"page.rotate", "rotate-cw"},
    {"page.rotate_ccw", "rotate-ccw"},
    {"page.rotate_dialog", "app-window"},
    {"page.split", "scissors"},
    {"page.transitions", "tool-t-transition-right"},
    {"pdf.inspect_structure", "code-xml"},
    {"pending.object-delete", "file-x"},
    {"pending.signature-library", "tool-t-books"},
    {"preflight.run", "shield-check"},
    {"prepress.convert_colors", "palette"},
    {"prepress.hairlines", "minus"},
    {"prepress.marks", "plus"},
    {"prepress.output_preview", "eye"},
    {"protect.certificate", "tool-t-certificate"},
    {"protect.password", "tool-t-password"},
    {"protect.properties", "tool-t-shield-lock"},
    {"protect.remove", "lock"},
    {"protect.remove_hidden", "eye-off"},
    {"protect.unlock", "lock-open"},
    {"redact.apply", "rectangle-horizontal"},
    {"redact.clear", "circle-x"},
    {"redact.mark", "message-square"},
    {"redact.pages", "message-square-plus"},
    {"redact.properties", "messages-square"},
    {"redact.sanitize", "brush-cleaning"},
    {"redact.search", "tool-t-zoom-scan"},
    {"review.file_facts", "file-search"},
    {"search.index", "tool-t-database-search"},
    {"search.index_info", "align-right"},
    {"selection.copy-image", "tool-p-selection-background"},
    {"selection.copy-text", "tool-t-text-grammar"},
    {"selection.ocr-area", "squares-subtract"},
    {"sign.certify", "tool-t-certificate-2"},
    {"sign.certify_invisible", "badge-check"},
    {"sign.digital", "arrow-left-right"},
    {"sign.fill.check", "tool-t-checklist"},
    {"sign.fill.cross", "tool-t-letter-x"},
    {"sign.fill.date", "tool-t-calendar-plus"},
    {"sign.fill.dot", "check-circle-2"},
    {"sign.fill.initials", "tool-t-abc"},
    {"sign.fill.initials.change", "tool-t-writing"},
    {"sign.fill.initials.remove", "tool-t-square-x"},
    {"sign.fill.line", "tool-t-line-height"},
    {"sign.fill.signature", "signature"},
    {"sign.fill.signature.change", "tool-t-signature"},
    {"sign.fill.signature.remove", "tool-t-signature-off"},
    {"sign.fill.text", "tool-t-text-recognition"},
    {"sign.library.initials", "swatch-book"},
    {"sign.library.signature", "bandage"},
    {"sign.panel", "tool-t-address-book"},
    {"sign.timestamp", "clock-3"},
    {"sign.tsa_preferences", "tool-t-clock-cog"},
    {"sign.validate", "bell"},
    {"standards.pdfa", "file-check"},
    {"standards.pdfa_report", "tool-t-report-analytics"},
    {"standards.pdfua", "blend"},
    {"standards.pdfx", "bold"},
    {"top15-grayscale-export", "droplet"},
    {"top15-linearize", "bookmark-plus"},
    {"top15-one-sheet-export", "braces"},
    {"top15-qr-barcode", "tool-t-qrcode"},
    {"top15-resize-fit", "maximize-2"},
    {"top15-scan-cleanup", "tool-t-text-scan-2"},
    {"top15-table-export", "grid-3x3"},
    {"workflow:attachment-open", "folder-open"},
    {"workflow:attachment-save", "tool-t-folder-open"},
    {"workflow:bookmark-delete", "tool-t-bookmarks"},
    {"workflow:bookmark-indent", "tool-p-text-indent"},
    {"workflow:bookmark-move-down", "tool-t-arrow-bar-down"},
    {"workflow:bookmark-move-up", "tool-t-arrow-bar-up"},
    {"workflow:bookmark-outdent", "tool-p-text-outdent"},
    {"workflow:bookmark-rename", "tool-t-bookmark-edit"},
    {"workflow:bookmark-retarget", "link-2"},
    {"workflow:page-reorder", "brush"},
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

std::span<const std::pair<std::string_view, std::string_view>> tool_icon_table() { return tool_icons; }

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
    std::string_view svg = *set_.source(key.first).bytes;
    return place(std::move(key), svg);
}

std::optional<AtlasEntry> IconAtlas::get_image(std::string_view key, std::string_view svg, int px) {
    px = std::clamp(px, 1, max_px);
    // "image:" keeps these apart from the set's names
    std::pair<std::string, int> k("image:" + std::string(key), px);
    if (auto it = cache_.find(k); it != cache_.end())
        return it->second;
    return place(std::move(k), svg);
}

std::optional<AtlasEntry> IconAtlas::place(std::pair<std::string, int> key, std::string_view svg) {
    int px = key.second;
    std::optional<AtlasEntry> entry;
    std::vector<std::uint8_t> img = rasterise_svg(svg, px);
    if (!img.empty()) {
        constexpr int gap = 1; // keeps neighbours out of linear filtering
        if (shelf_x_ + px + gap > page_side) {
            shelf_x_ = 0;
            shelf_y_ += shelf_h_;
            shelf_h_ = 0;
        }
        if (pages_.empty() || shelf_y_ + px + gap > page_side) {
            pages_.push_back(Page{std::vector<std::uint8_t>(std::size_t(page_side) * page_side * 4, 0)});
            if (new_texture)
                pages_.back().texture = new_texture();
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
