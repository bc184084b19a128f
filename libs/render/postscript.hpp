// PostScript and EPS export: selected pages of a PDF document written as
// one DSC 3.0 PostScript file of language level 3, or as a one-page EPS
// file. Every page runs through the page interpreter with the PostScript
// device (vector paths with RGB colours, glyph outlines, images as ASCII-hex
// samples); no fonts are embedded and no prolog is defined.
//
// PostScript cannot show transparency, so a page that would need it is
// refused with a message, as is a page whose drawing met any interpreter
// warning: the result is the whole file or one message, never a file with a
// page drawn wrong.
//
//   auto file = render::export_inner(bytes, config, pages, /*eps=*/false, progress);
//   if (!file) show(file.error().text()); else write(path, *file);
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "graphics/page.hpp"
#include "interpreter/settings.hpp"
#include "render/render_config.hpp"

namespace quillery::render {

// Pages one export may select: each page is drawn in full before the next,
// and the selection is checked and sized before anything is written.
inline constexpr std::size_t ps_max_pages = 10'000;
// Largest page side written, in points (a few kilometres).
inline constexpr double ps_max_page_side = 10'000'000;
// Page sides whose magnitude is at most this count as empty: the page is
// given the A4 size.
inline constexpr float ps_empty_side = 0.000244140625f; // 2^-12
inline constexpr float ps_a4_width = 595.2756f;
inline constexpr float ps_a4_height = 841.8898f;

// The message of a refused export, shown to the user unchanged.
struct PostScriptError {
    std::string message;
    std::string text() const { return message; }
    bool operator==(const PostScriptError&) const = default;
};

// Called with (pages done, pages selected) before each page and once at the
// end; false cancels the export.
using PostScriptProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// A page's size in PostScript points (W, H): the media box cut by the crop
// box (A4 when that is empty), at least one unit of the user unit wide and
// high, times the user unit, swapped for a quarter turn. None when it is not
// finite, not positive or larger than ps_max_page_side.
struct PsPageSize {
    double width = 0;
    double height = 0;
    bool operator==(const PsPageSize&) const = default;
};
std::optional<PsPageSize> ps_page_size(const graphics::PageView& page);

// The transform from page space to PostScript default user space (origin at
// the lower left): the page's initial transform followed by the flip
// (x, y) → (x, height − y).
graphics::Matrix ps_root_transform(const graphics::PageView& page, double height);

// The export: `bytes` opened with `password` (none: the empty password),
// `pages` (0-based, in output order, repeats allowed) drawn with a copy of
// `settings` whose warning sink is replaced. `progress` may be empty.
std::expected<base::ByteVector, PostScriptError>
export_postscript(base::SharedBuffer bytes, const std::optional<std::string>& password,
                  const interpreter::InterpreterSettings& settings,
                  std::span<const std::uint64_t> pages, bool eps,
                  const PostScriptProgress& progress);

// The export as the application runs it: the configuration's password
// opens the document and its interpreter settings (layers, hidden
// comments, fonts) draw the pages.
std::expected<base::ByteVector, PostScriptError>
export_inner(base::SharedBuffer bytes, const RenderConfig& config,
             std::span<const std::uint64_t> pages, bool eps, const PostScriptProgress& progress);

} // namespace quillery::render
