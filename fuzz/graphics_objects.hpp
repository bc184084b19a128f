// The input of the graphics fuzz targets: object bodies separated by lines
// of "%%", written as objects 1, 2, ... of a small file with a catalog and
// a correct cross-reference table, so that references between them resolve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"

namespace graphics_fuzz {

inline std::optional<quillery::cos::Document> objects(std::string_view input) {
    std::vector<std::string_view> bodies;
    constexpr std::string_view separator = "\n%%\n";
    for (std::size_t at = 0;;) {
        const std::size_t next = input.find(separator, at);
        bodies.push_back(input.substr(at, next == std::string_view::npos ? next : next - at));
        if (next == std::string_view::npos || bodies.size() == 16) break;
        at = next + separator.size();
    }
    const std::size_t catalog = bodies.size() + 1;
    std::vector<std::string> owned(bodies.begin(), bodies.end());
    owned.push_back("<< /Type /Catalog /Pages " + std::to_string(catalog + 1) + " 0 R >>");
    owned.push_back("<< /Type /Pages /Kids [] /Count 0 >>");
    std::string file = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n";
        file += owned[i];
        file += "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(owned.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        file += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    file += "trailer\n<< /Size " + std::to_string(owned.size() + 1) + " /Root " +
            std::to_string(catalog) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = quillery::cos::Document::open(
        quillery::base::share(quillery::base::ByteVector(file.begin(), file.end())));
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// A few bytes of the input as numbers in [lo, hi], for inputs to evaluate at.
inline float number_at(std::string_view input, std::size_t i, float lo, float hi) {
    if (input.empty()) return lo;
    const auto b = static_cast<unsigned char>(input[(i * 7919) % input.size()]);
    return lo + (hi - lo) * static_cast<float>(b) / 255.0f;
}

} // namespace graphics_fuzz
