// PNG encoding of RGBA pixels in memory (screenshots of the control channel).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quillery::ui {

// Straight-alpha RGBA rows, 8 bits per channel.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const std::uint8_t* rgba,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height);

} // namespace quillery::ui
