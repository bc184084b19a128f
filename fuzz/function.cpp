// Functions of every type built from objects in the input (object 1, with
// the others for references and sub-functions), evaluated at the corners,
// the centre and points taken from the input; and the input itself as a
// calculator program when it starts with a brace.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/calculator.hpp"
#include "graphics/function.hpp"
#include "graphics_objects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::graphics;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (!input.empty() && input[0] == '{') {
        if (auto program = CalculatorProgram::parse(input)) {
            std::vector<double> in(3), out(4);
            for (int k = 0; k < 4; ++k) {
                for (std::size_t i = 0; i < in.size(); ++i)
                    in[i] = graphics_fuzz::number_at(input, k * 3 + i, -2, 2);
                (void)program->run(in, out);
            }
        }
    }

    auto doc = graphics_fuzz::objects(input);
    if (!doc) return 0;
    auto f = parse_function(*doc, quillery::cos::Object(quillery::cos::ObjRef{1, 0}));
    if (!f) return 0;
    const Function& fn = **f;
    std::vector<float> in(fn.inputs()), out(fn.outputs());
    for (int k = 0; k < 12; ++k) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            const Interval d = fn.domain()[i];
            const float lo = static_cast<float>(d.min), hi = static_cast<float>(d.max);
            in[i] = k == 0   ? lo
                    : k == 1 ? hi
                    : k == 2 ? (lo + hi) / 2
                             : graphics_fuzz::number_at(input, k * 31 + i, lo - 1, hi + 1);
        }
        (void)fn.evaluate(in, out);
    }
    return 0;
}
