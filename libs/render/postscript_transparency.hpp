// The transparency check of a page before it is written as
// PostScript: every dictionary reachable from the page's resources (each
// inherited level) and from its annotations' appearances is looked at for a
// fill or stroke alpha ("ca", "CA") other than 1, used by the content or
// not. PostScript cannot show transparency, and a page that might need it is
// refused rather than published wrong.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "model/page_tree.hpp"

namespace quillery::render {

// Resource dictionaries of a page and its ancestors looked at: real page
// trees have a few levels; a deeper chain is refused, not half checked.
inline constexpr std::size_t ps_max_resource_levels = 64;
// Annotations of one page looked at.
inline constexpr std::size_t ps_max_checked_annotations = 100'000;
// Objects examined (taken from the work stack) per page, and entries the
// stack may hold with them: bounds the time and memory of the walk.
inline constexpr std::size_t ps_max_checked_objects = 100'000;
// Nesting depth of the walk below a root.
inline constexpr std::size_t ps_max_check_depth = 64;

namespace ps_transparency_errors {
inline constexpr std::string_view inheritance =
    "Selected-page resource inheritance exceeds the transparency inspection limit";
inline constexpr std::string_view annotations =
    "Selected-page annotations exceed the transparency inspection limit";
inline constexpr std::string_view appearances =
    "Selected-page appearances exceed the transparency inspection limit";
inline constexpr std::string_view resources =
    "Selected-page resources exceed the transparency inspection limit";
inline constexpr std::string_view invalid_alpha = "Cannot inspect an invalid source alpha value";
inline constexpr std::string_view non_opaque =
    "Selected-page resources contain non-opaque alpha (including unused entries); PostScript "
    "cannot preserve transparency. Flatten a separate PDF copy first";
} // namespace ps_transparency_errors

// Nothing when the page holds no alpha other than 1; otherwise the message.
std::expected<void, std::string> check_transparency(const cos::Document& doc,
                                                    const model::Page& page);

} // namespace quillery::render
