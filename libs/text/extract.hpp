// Text extraction of one page: the page content and the annotation
// appearances go through the interpreter into the text device; the captured
// glyphs are repaired, grouped into flows, put in reading order (right-to-left
// runs in logical order) and handed back as one PageText.
//
//   auto text = text::extract_page_filtered(doc, pages, 0, settings, {});
//   if (text) fmt::print("{}\n", text->text());
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "interpreter/settings.hpp"
#include "text/records.hpp"
#include "text/text_device.hpp"

namespace quillery::text {

inline constexpr std::string_view PAGE_UNREADABLE = "the page could not be read";
inline constexpr std::string_view MIXED_SPAN =
    "a replacement text span mixes included and excluded content; disable the exclusions to "
    "count this page";

// The page's text, or one of the two messages above. `cache` holds the
// document's fonts and objects between pages (a fresh one when null).
std::expected<PageText, std::string> extract_page_filtered(
    const cos::Document& doc, std::span<const model::Page> pages, std::size_t index,
    const interp::InterpreterSettings& settings, TextExclusions exclusions,
    const interp::InterpreterCache* cache = nullptr);

} // namespace quillery::text
