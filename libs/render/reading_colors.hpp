// Reading colours: the display colour mode of pages. Off leaves pages as they
// are; every other mode recolours dark-on-light content into a pair of colours
// (the colour that black maps to and the one that white maps to). The value
// travels in the render configuration; the rasterising device applies its
// parameters to the plain colours of text and line art.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "raster/color_replacement.hpp"

namespace quillery::render {

using raster::Rgb8;

// The parameters of a recolouring mode: the rasterising device takes them
// unchanged as its colour replacement (ColorReplacement::map recolours).
using ReadingParams = raster::ColorReplacement;

struct ReadingColors {
    std::optional<ReadingParams> params; // absent: the mode "off"

    bool operator==(const ReadingColors&) const = default;

    // A mode by name ("off", "black-on-white", "white-on-black",
    // "yellow-on-black", "green-on-black", "custom"). The colours are read
    // only by "custom"; `only_black` defaults to false, `line_art` to true.
    static std::expected<ReadingColors, std::string>
    parse(std::string_view mode, std::optional<std::string_view> text,
          std::optional<std::string_view> background, std::optional<bool> only_black,
          std::optional<bool> line_art);
};

// "#rrggbb" (hex digits in either case, nothing else) → red, green, blue.
// `field` ("text" or "background") names the colour in the error.
std::expected<Rgb8, std::string> parse_hex(std::string_view field, std::string_view value);

// The text written as a quoted string: double quotes around it, a backslash
// before each double quote or backslash, control characters as escapes.
std::string quoted_text(std::string_view text);

// ---- The preferences form ----

// The key of the preferences object that holds the setting.
inline constexpr std::string_view READING_COLORS_KEY = "reading_colors";

// {"params":null} or {"params":{"background":[r,g,b],"line_art":b,
// "only_black":b,"text":[r,g,b]}} (keys sorted).
std::string to_json(const ReadingColors& colors);
// Reads the value written by to_json, or its positional array form; keys in
// any order, unknown keys ignored, repeated keys refused.
std::expected<ReadingColors, std::string> reading_colors_from_json(std::string_view json);

} // namespace quillery::render
