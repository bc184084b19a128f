// Calculator functions (type 4): the stream's program run on the inputs.
#include <fmt/format.h>

#include "graphics/calculator.hpp"
#include "graphics/function_parse.hpp"

namespace quillery::graphics::detail {

namespace {

class Calculator final : public Function {
public:
    Calculator(Common common, std::size_t n, CalculatorProgram program)
        : Function(Type::Calculator, std::move(common.domain), std::move(common.range), n)
        , program_(std::move(program)) {}

private:
    bool compute(const double* in, double* out) const override {
        return program_.run(std::span<const double>(in, inputs()),
                            std::span<double>(out, outputs()));
    }

    CalculatorProgram program_;
};

} // namespace

GraphicsResult<SharedFunction> make_calculator(FunctionParser& parser, const cos::Stream& stream,
                                               Common common) {
    const std::size_t n = common.range.size();
    if (n == 0) return fail("A calculator function has no Range");
    cos::ByteVector text = QTRY(parser.stream_data(stream, max_calculator_program_bytes,
                                                   "A calculator function's program"));
    CalculatorProgram program = QTRY(CalculatorProgram::parse(base::as_chars(text)));
    return std::make_shared<const Calculator>(std::move(common), n, std::move(program));
}

} // namespace quillery::graphics::detail
