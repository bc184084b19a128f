#include "graphics/calculator.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace quillery::graphics {

namespace {

using Op = CalculatorProgram::Op;
using Instruction = CalculatorProgram::Instruction;

constexpr std::pair<std::string_view, Op> operator_names[] = {
    {"abs", Op::Abs},
    {"add", Op::Add},
    {"atan", Op::Atan},
    {"ceiling", Op::Ceiling},
    {"cos", Op::Cos},
    {"cvi", Op::Cvi},
    {"cvr", Op::Cvr},
    {"div", Op::Div},
    {"exp", Op::Exp},
    {"floor", Op::Floor},
    {"idiv", Op::Idiv},
    {"ln", Op::Ln},
    {"log", Op::Log},
    {"mod", Op::Mod},
    {"mul", Op::Mul},
    {"neg", Op::Neg},
    {"round", Op::Round},
    {"sin", Op::Sin},
    {"sqrt", Op::Sqrt},
    {"sub", Op::Sub},
    {"truncate", Op::Truncate},
    {"and", Op::And},
    {"bitshift", Op::Bitshift},
    {"eq", Op::Eq},
    {"false", Op::False},
    {"ge", Op::Ge},
    {"gt", Op::Gt},
    {"le", Op::Le},
    {"lt", Op::Lt},
    {"ne", Op::Ne},
    {"not", Op::Not},
    {"or", Op::Or},
    {"true", Op::True},
    {"xor", Op::Xor},
    {"copy", Op::Copy},
    {"dup", Op::Dup},
    {"exch", Op::Exch},
    {"index", Op::Index},
    {"pop", Op::Pop},
    {"roll", Op::Roll},
};

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

bool is_delimiter(char c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%': return true;
    default: return false;
    }
}

// A number token: optional sign, digits with at most one point, optional
// exponent. Integers too large for 32 bits become reals, as in PostScript.
std::optional<Instruction> number_token(std::string_view token) {
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    bool exponent = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != token.size()) return std::nullopt;
    const std::string text(token);
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    constexpr double int_max = std::numeric_limits<std::int32_t>::max();
    constexpr double int_min = std::numeric_limits<std::int32_t>::min();
    if (!point && !exponent && value >= int_min && value <= int_max)
        return Instruction{Op::PushInt, 0, value};
    return Instruction{Op::PushReal, 0, value};
}

class Compiler {
public:
    explicit Compiler(std::string_view text)
        : text_(text) {}

    GraphicsResult<std::vector<Instruction>> program() {
        skip_white();
        if (!eat('{')) return fail("A calculator function does not start with {");
        return body(1);
    }

private:
    void skip_white() {
        while (pos_ < text_.size()) {
            if (is_white(text_[pos_])) {
                ++pos_;
            } else if (text_[pos_] == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    bool eat(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::string_view token() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_white(text_[pos_]) && !is_delimiter(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // The instructions of a body whose "{" has been read, up to its "}".
    GraphicsResult<std::vector<Instruction>> body(std::size_t depth) {
        if (depth > max_calculator_nesting)
            return fail(fmt::format("A calculator function nests braces more than {} deep",
                                    max_calculator_nesting));
        std::vector<Instruction> code;
        for (;;) {
            skip_white();
            if (pos_ >= text_.size()) return fail("A calculator function has no closing }");
            if (eat('}')) return code;
            if (eat('{')) {
                std::vector<Instruction> first = QTRY(body(depth + 1));
                skip_white();
                if (eat('{')) {
                    std::vector<Instruction> second = QTRY(body(depth + 1));
                    skip_white();
                    if (token() != "ifelse")
                        return fail("Two calculator procedures are not followed by ifelse");
                    // false: skip the first branch and its jump over the second.
                    code.push_back({Op::JumpIfFalse, jump_length(first.size() + 1), 0});
                    code.insert(code.end(), first.begin(), first.end());
                    code.push_back({Op::Jump, jump_length(second.size()), 0});
                    code.insert(code.end(), second.begin(), second.end());
                } else {
                    if (token() != "if")
                        return fail("A calculator procedure is not followed by if or ifelse");
                    code.push_back({Op::JumpIfFalse, jump_length(first.size()), 0});
                    code.insert(code.end(), first.begin(), first.end());
                }
                continue;
            }
            const std::string_view word = token();
            if (word.empty())
                return fail(
                    fmt::format("Unexpected character '{}' in a calculator function", text_[pos_]));
            if (auto number = number_token(word)) {
                code.push_back(*number);
                continue;
            }
            bool found = false;
            for (const auto& [name, op] : operator_names) {
                if (name == word) {
                    code.push_back({op, 0, 0});
                    found = true;
                    break;
                }
            }
            if (!found)
                return fail(fmt::format("Unknown operator \"{}\" in a calculator function", word));
        }
    }

    static std::int32_t jump_length(std::size_t n) { return static_cast<std::int32_t>(n); }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// ---- Running ----

struct Value {
    enum class Kind : std::uint8_t { Int, Real, Bool };
    Kind kind = Kind::Int;
    double number = 0; // Real, and Int's value (a whole number within 32 bits)
    bool flag = false; // Bool

    bool is_number() const { return kind != Kind::Bool; }
    std::int32_t as_int() const { return static_cast<std::int32_t>(number); }
};

constexpr double int32_max = std::numeric_limits<std::int32_t>::max();
constexpr double int32_min = std::numeric_limits<std::int32_t>::min();

Value real(double v) {
    return {Value::Kind::Real, v, false};
}

// An integer result, or a real when it leaves the 32-bit range.
Value integer(double v) {
    if (v < int32_min || v > int32_max) return real(v);
    return {Value::Kind::Int, v, false};
}

Value boolean(bool b) {
    return {Value::Kind::Bool, 0, b};
}

class Machine {
public:
    bool run(const std::vector<Instruction>& code, std::span<const double> in,
             std::span<double> out) {
        for (double v : in) {
            if (!push(real(v))) return false;
        }
        std::uint64_t steps = 0;
        for (std::size_t pc = 0; pc < code.size(); ++pc) {
            if (++steps > max_calculator_steps) return false;
            const Instruction& ins = code[pc];
            switch (ins.op) {
            case Op::PushInt:
                if (!push(integer(ins.value))) return false;
                break;
            case Op::PushReal:
                if (!push(real(ins.value))) return false;
                break;
            case Op::JumpIfFalse: {
                Value c;
                if (!pop(c) || c.kind != Value::Kind::Bool) return false;
                if (!c.flag) pc += static_cast<std::size_t>(ins.jump);
                break;
            }
            case Op::Jump: pc += static_cast<std::size_t>(ins.jump); break;
            case Op::Copy:
            case Op::Index:
            case Op::Roll: {
                const std::size_t moved = stack_op(ins.op);
                if (moved == failed) return false;
                steps += moved;
                if (steps > max_calculator_steps) return false;
                break;
            }
            default:
                if (!step(ins.op)) return false;
                break;
            }
        }
        if (size_ < out.size()) return false;
        const std::size_t first = size_ - out.size();
        for (std::size_t j = 0; j < out.size(); ++j) {
            const Value& v = stack_[first + j];
            if (!v.is_number()) return false;
            out[j] = v.number;
        }
        return true;
    }

private:
    static constexpr std::size_t failed = static_cast<std::size_t>(-1);

    bool push(Value v) {
        if (size_ >= calculator_stack_depth) return false;
        stack_[size_++] = v;
        return true;
    }

    bool pop(Value& v) {
        if (size_ == 0) return false;
        v = stack_[--size_];
        return true;
    }

    bool pop_number(double& v) {
        Value x;
        if (!pop(x) || !x.is_number()) return false;
        v = x.number;
        return true;
    }

    bool pop_int(std::int32_t& v) {
        Value x;
        if (!pop(x) || x.kind != Value::Kind::Int) return false;
        v = x.as_int();
        return true;
    }

    // copy, index and roll: the number of entries moved, or `failed`.
    std::size_t stack_op(Op op) {
        switch (op) {
        case Op::Copy: {
            std::int32_t n;
            if (!pop_int(n) || n < 0 || static_cast<std::size_t>(n) > size_) return failed;
            const std::size_t count = static_cast<std::size_t>(n);
            if (size_ + count > calculator_stack_depth) return failed;
            for (std::size_t i = 0; i < count; ++i) stack_[size_ + i] = stack_[size_ - count + i];
            size_ += count;
            return count;
        }
        case Op::Index: {
            std::int32_t n;
            if (!pop_int(n) || n < 0 || static_cast<std::size_t>(n) >= size_) return failed;
            if (!push(stack_[size_ - 1 - static_cast<std::size_t>(n)])) return failed;
            return 1;
        }
        case Op::Roll: {
            std::int32_t j, n;
            if (!pop_int(j) || !pop_int(n) || n < 0 || static_cast<std::size_t>(n) > size_)
                return failed;
            if (n == 0) return 0;
            const std::size_t count = static_cast<std::size_t>(n);
            // Rolling by j moves each entry j places up (toward the top).
            std::int64_t shift = j % n;
            if (shift < 0) shift += n;
            Value moved[calculator_stack_depth];
            Value* base = stack_.data() + (size_ - count);
            for (std::size_t i = 0; i < count; ++i)
                moved[(i + static_cast<std::size_t>(shift)) % count] = base[i];
            for (std::size_t i = 0; i < count; ++i) base[i] = moved[i];
            return count;
        }
        default: return failed;
        }
    }

    // Every operator other than the jumps, pushes and the stack movers above.
    bool step(Op op) {
        switch (op) {
        case Op::Abs:
        case Op::Neg:
        case Op::Ceiling:
        case Op::Floor:
        case Op::Round:
        case Op::Truncate: {
            Value x;
            if (!pop(x) || !x.is_number()) return false;
            const bool is_int = x.kind == Value::Kind::Int;
            double r = x.number;
            switch (op) {
            case Op::Abs: r = std::fabs(r); break;
            case Op::Neg: r = -r; break;
            case Op::Ceiling: r = std::ceil(r); break;
            case Op::Floor: r = std::floor(r); break;
            case Op::Round: r = std::floor(r + 0.5); break;
            default: r = std::trunc(r); break;
            }
            return push(is_int ? integer(r) : real(r));
        }
        case Op::Add:
        case Op::Sub:
        case Op::Mul: {
            Value b, a;
            if (!pop(b) || !pop(a) || !a.is_number() || !b.is_number()) return false;
            const double r = op == Op::Add   ? a.number + b.number
                             : op == Op::Sub ? a.number - b.number
                                             : a.number * b.number;
            const bool ints = a.kind == Value::Kind::Int && b.kind == Value::Kind::Int;
            return push(ints ? integer(r) : real(r));
        }
        case Op::Div: {
            double b, a;
            if (!pop_number(b) || !pop_number(a) || b == 0) return false;
            return push(real(a / b));
        }
        case Op::Idiv:
        case Op::Mod: {
            std::int32_t b, a;
            if (!pop_int(b) || !pop_int(a) || b == 0) return false;
            const std::int64_t wide_a = a, wide_b = b;
            if (op == Op::Idiv) {
                const std::int64_t q = wide_a / wide_b;
                if (q > std::numeric_limits<std::int32_t>::max()) return false;
                return push(integer(static_cast<double>(q)));
            }
            return push(integer(static_cast<double>(wide_a % wide_b)));
        }
        case Op::Atan: {
            double den, num;
            if (!pop_number(den) || !pop_number(num)) return false;
            if (num == 0 && den == 0) return false;
            double degrees = std::atan2(num, den) * 180.0 / std::numbers::pi;
            if (degrees < 0) degrees += 360.0;
            return push(real(degrees));
        }
        case Op::Cos:
        case Op::Sin: {
            double x;
            if (!pop_number(x)) return false;
            const double radians = std::fmod(x, 360.0) * std::numbers::pi / 180.0;
            return push(real(op == Op::Cos ? std::cos(radians) : std::sin(radians)));
        }
        case Op::Cvi: {
            double x;
            if (!pop_number(x)) return false;
            const double t = std::trunc(x);
            if (!(t >= int32_min && t <= int32_max)) return false;
            return push(integer(t));
        }
        case Op::Cvr: {
            double x;
            if (!pop_number(x)) return false;
            return push(real(x));
        }
        case Op::Exp: {
            double exponent, base;
            if (!pop_number(exponent) || !pop_number(base)) return false;
            if (base < 0 && exponent != std::trunc(exponent)) return false;
            if (base == 0 && exponent < 0) return false;
            return push(real(std::pow(base, exponent)));
        }
        case Op::Ln:
        case Op::Log: {
            double x;
            if (!pop_number(x) || !(x > 0)) return false;
            return push(real(op == Op::Ln ? std::log(x) : std::log10(x)));
        }
        case Op::Sqrt: {
            double x;
            if (!pop_number(x) || !(x >= 0)) return false;
            return push(real(std::sqrt(x)));
        }
        case Op::And:
        case Op::Or:
        case Op::Xor: {
            Value b, a;
            if (!pop(b) || !pop(a) || a.kind != b.kind || a.kind == Value::Kind::Real) return false;
            if (a.kind == Value::Kind::Bool) {
                const bool r = op == Op::And  ? (a.flag && b.flag)
                               : op == Op::Or ? (a.flag || b.flag)
                                              : (a.flag != b.flag);
                return push(boolean(r));
            }
            const std::uint32_t x = static_cast<std::uint32_t>(a.as_int());
            const std::uint32_t y = static_cast<std::uint32_t>(b.as_int());
            const std::uint32_t r = op == Op::And ? (x & y) : op == Op::Or ? (x | y) : (x ^ y);
            return push(integer(static_cast<std::int32_t>(r)));
        }
        case Op::Not: {
            Value x;
            if (!pop(x) || x.kind == Value::Kind::Real) return false;
            if (x.kind == Value::Kind::Bool) return push(boolean(!x.flag));
            return push(integer(~x.as_int()));
        }
        case Op::Bitshift: {
            std::int32_t shift, x;
            if (!pop_int(shift) || !pop_int(x)) return false;
            std::uint32_t bits = static_cast<std::uint32_t>(x);
            if (shift >= 32 || shift <= -32) {
                bits = 0;
            } else if (shift >= 0) {
                bits <<= shift;
            } else {
                bits >>= -shift;
            }
            return push(integer(static_cast<std::int32_t>(bits)));
        }
        case Op::Eq:
        case Op::Ne: {
            Value b, a;
            if (!pop(b) || !pop(a)) return false;
            bool equal;
            if (a.is_number() && b.is_number()) {
                equal = a.number == b.number;
            } else {
                equal = a.kind == b.kind && a.flag == b.flag;
            }
            return push(boolean(op == Op::Eq ? equal : !equal));
        }
        case Op::Ge:
        case Op::Gt:
        case Op::Le:
        case Op::Lt: {
            double b, a;
            if (!pop_number(b) || !pop_number(a)) return false;
            const bool r = op == Op::Ge   ? a >= b
                           : op == Op::Gt ? a > b
                           : op == Op::Le ? a <= b
                                          : a < b;
            return push(boolean(r));
        }
        case Op::True: return push(boolean(true));
        case Op::False: return push(boolean(false));
        case Op::Dup: {
            if (size_ == 0) return false;
            return push(stack_[size_ - 1]);
        }
        case Op::Exch: {
            if (size_ < 2) return false;
            std::swap(stack_[size_ - 1], stack_[size_ - 2]);
            return true;
        }
        case Op::Pop: {
            Value x;
            return pop(x);
        }
        default: return false;
        }
    }

    std::array<Value, calculator_stack_depth> stack_;
    std::size_t size_ = 0;
};

} // namespace

GraphicsResult<CalculatorProgram> CalculatorProgram::parse(std::string_view text) {
    if (text.size() > max_calculator_program_bytes)
        return fail(fmt::format("A calculator function is longer than {} bytes",
                                max_calculator_program_bytes));
    Compiler compiler(text);
    CalculatorProgram program;
    program.code_ = QTRY(compiler.program());
    return program;
}

bool CalculatorProgram::run(std::span<const double> in, std::span<double> out) const {
    Machine machine;
    return machine.run(code_, in, out);
}

} // namespace quillery::graphics
