// The program of a PostScript calculator function (type 4): a braced
// sequence of numbers and operators with if/ifelse, compiled once into a flat
// instruction list with jumps and run on a bounded operand stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/error.hpp"

namespace quillery::graphics {

// Bytes of one program: programs in real files take a few kilobytes.
inline constexpr std::uint64_t max_calculator_program_bytes = 65536;
// Braces nested in a program (if and ifelse bodies inside each other).
inline constexpr std::size_t max_calculator_nesting = 32;
// Operand stack entries, the limit calculator programs are written for.
inline constexpr std::size_t calculator_stack_depth = 100;
// Work of one evaluation: one step per instruction run plus one per stack
// entry that copy, index and roll move, so a program of many copy and roll
// operators cannot take long for every pixel of a shading.
inline constexpr std::uint64_t max_calculator_steps = 100000;

class CalculatorProgram {
public:
    enum class Op : std::uint8_t {
        // Operands and control.
        PushInt,
        PushReal,
        JumpIfFalse, // pops a boolean; skips `jump` instructions when false
        Jump,        // skips `jump` instructions
        // Arithmetic.
        Abs,
        Add,
        Atan,
        Ceiling,
        Cos,
        Cvi,
        Cvr,
        Div,
        Exp,
        Floor,
        Idiv,
        Ln,
        Log,
        Mod,
        Mul,
        Neg,
        Round,
        Sin,
        Sqrt,
        Sub,
        Truncate,
        // Relational, boolean and bitwise.
        And,
        Bitshift,
        Eq,
        False,
        Ge,
        Gt,
        Le,
        Lt,
        Ne,
        Not,
        Or,
        True,
        Xor,
        // Stack.
        Copy,
        Dup,
        Exch,
        Index,
        Pop,
        Roll,
    };

    struct Instruction {
        Op op;
        std::int32_t jump = 0;
        double value = 0; // PushInt, PushReal
    };

    // Compiles the program text: "{", the body, "}"; anything after the
    // closing brace is ignored.
    static GraphicsResult<CalculatorProgram> parse(std::string_view text);

    // Runs the program with `in` on the stack and takes the top out.size()
    // numbers as results, the deepest first. False on any run-time error:
    // stack underflow or overflow, an operand of the wrong type, division by
    // zero, a result outside an operator's domain, the step budget.
    bool run(std::span<const double> in, std::span<double> out) const;

    const std::vector<Instruction>& code() const { return code_; }

private:
    std::vector<Instruction> code_;
};

} // namespace quillery::graphics
