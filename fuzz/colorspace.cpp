// Colour spaces built from objects in the input (object 1, with the others
// for references, profiles, lookup tables and tint transforms): initial
// colour, decode arrays, single colours and image rows converted; object 2
// also read as resources for the default colour spaces.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/color_space.hpp"
#include "graphics_objects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::graphics;
    namespace cos = quillery::cos;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto doc = graphics_fuzz::objects(input);
    if (!doc) return 0;
    IccCache cache;

    if (const cos::Dict* resources = doc->get(2)->as_dict()) {
        for (DeviceFamily f : {DeviceFamily::Gray, DeviceFamily::RGB, DeviceFamily::CMYK})
            (void)default_color_space(*doc, *resources, f, &cache);
    }

    auto parsed = parse_color_space(*doc, cos::Object(cos::ObjRef{1, 0}), &cache);
    if (!parsed) return 0;
    const ColorSpace& space = **parsed;
    bool substituted = false;
    (void)space.to_rgba(space.initial_color(), 1, &substituted);
    for (unsigned bits : {1u, 2u, 4u, 8u, 16u}) (void)space.default_decode(bits);

    const std::size_t n = space.components();
    std::vector<float> colour(n + 1);
    for (int k = 0; k < 8; ++k) {
        for (std::size_t i = 0; i < colour.size(); ++i)
            colour[i] = graphics_fuzz::number_at(input, k * 13 + i, -2, 300);
        (void)space.to_rgb(colour, &substituted);
        (void)space.to_rgb(std::span<const float>(colour).first(n / 2), &substituted);
    }

    constexpr std::size_t pixels = 37;
    std::vector<std::uint8_t> samples(pixels * n), rgb(pixels * 3);
    std::vector<float> values(pixels * n);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(graphics_fuzz::number_at(input, i, 0, 255));
        values[i] = graphics_fuzz::number_at(input, i + 5, -1, 256);
    }
    (void)space.bytes_to_rgb8(samples, pixels, rgb, &substituted);
    (void)space.values_to_rgb8(values, pixels, rgb, &substituted);
    return 0;
}
