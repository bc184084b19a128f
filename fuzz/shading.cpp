// Shadings (object 1 as a shading, or as a pattern whose shading or tiling
// cell is used) prepared for a small device box under transforms taken from
// the input, then sampled, asked for a native gradient and cut into mesh
// triangles; a tiling pattern's tile planned under the same transforms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/budgets.hpp"
#include "graphics/pattern.hpp"
#include "graphics/shading.hpp"
#include "graphics_objects.hpp"
#include "raster/pattern_paint.hpp"
#include "raster/shading_raster.hpp"

namespace {

using namespace quillery;

// Triangles one input may cost: the whole page budget would make single
// inputs slow without finding more.
constexpr std::uint64_t fuzz_triangles = 200'000;
constexpr int image_side = 48;

graphics::Matrix matrix_at(std::string_view input, std::size_t at) {
    const auto n = [&](std::size_t k, float lo, float hi) {
        return static_cast<double>(graphics_fuzz::number_at(input, at + k, lo, hi));
    };
    return {n(0, -4, 4), n(1, -1, 1), n(2, -1, 1), n(3, -4, 4), n(4, -64, 64), n(5, -64, 64)};
}

void exercise(const graphics::SharedShading& shading, const graphics::Matrix& m, bool background) {
    const graphics::Rect box{0, 0, image_side, image_side};
    auto encoded = raster::DeviceShading::encode(shading, m, box, background);
    if (!encoded) return;
    (void)encoded->native_gradient(box);
    (void)encoded->color_at({image_side / 2.0, image_side / 2.0});
    (void)encoded->sample(0, 0, image_side, image_side, 0.75f, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto doc = graphics_fuzz::objects(input);
    if (!doc) return 0;
    graphics::reset_thread_budgets();
    graphics::thread_budgets().mesh_triangles_left = fuzz_triangles;
    const cos::Object first(cos::ObjRef{1, 0});
    const auto id = graphics::object_id(*doc, cos::ObjRef{1, 0});
    const graphics::Resolved value = graphics::resolved(*doc, first);
    if (!value) return 0;

    const graphics::Matrix fixed{2, 0, 0, -2, 0, image_side};
    if (auto shading = graphics::parse_shading(*doc, *value, id)) {
        exercise(*shading, fixed, false);
        exercise(*shading, matrix_at(input, 3), true);
    }
    if (auto pattern = graphics::parse_pattern(*doc, *value, id, nullptr)) {
        const graphics::Pattern& p = **pattern;
        if (const auto* def = p.shading(); def && def->shading)
            exercise(def->shading, p.matrix.then(fixed), true);
        if (const auto* tiling = p.tiling()) {
            for (std::size_t k = 0; k < 3; ++k) {
                const graphics::Matrix m =
                    k == 0 ? p.matrix : p.matrix.then(matrix_at(input, k * 11));
                const graphics::Rect box{0, 0, graphics_fuzz::number_at(input, k, 0, 5000),
                                         graphics_fuzz::number_at(input, k + 1, 0, 5000)};
                (void)raster::plan_tiling(
                    *tiling, m, k == 2 ? std::nullopt : std::optional<graphics::Rect>(box));
            }
        }
    }
    graphics::reset_thread_budgets();
    return 0;
}
