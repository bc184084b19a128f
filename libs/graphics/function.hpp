// PDF functions: sampled (type 0), exponential interpolation (type 2),
// stitching (type 3) and PostScript calculator (type 4) functions, parsed once
// from document objects into immutable values that any number of threads may
// evaluate at once.
//
//   auto f = parse_function(doc, *shading_dict.get("Function"));
//   float t = 0.5f, rgb[3];
//   if (f && (*f)->evaluate({&t, 1}, rgb)) ...
//
// Inputs are clipped to the Domain, outputs to the Range when the function has
// one. Only a calculator function can fail to give a value at some input (a
// run-time error of its program); callers decide what that means for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/error.hpp"
#include "graphics/objects.hpp"

namespace quillery::graphics {

// Inputs of one function: DeviceN tint transforms take one per colourant,
// the widest use there is.
inline constexpr std::size_t max_function_inputs = 32;
// Outputs of one function: a shading may feed a DeviceN space of 32 colourants.
inline constexpr std::size_t max_function_outputs = 32;
// Stitching functions nested in each other: real files nest one or two levels;
// a reference cycle stops here at the latest.
inline constexpr std::size_t max_function_depth = 16;
// Functions one parse may build, counting each distinct object once: bounds
// the work of wide stitching trees.
inline constexpr std::size_t max_function_nodes = 4096;
// Decoded stream bytes (sample tables and programs) one parse may read.
inline constexpr std::uint64_t max_function_stream_bytes = 64ull << 20;
// Values in one sample table, each held as a 32-bit float (64 MiB).
inline constexpr std::uint64_t max_sampled_values = 1ull << 24;
// Inputs of a sampled function: interpolation reads up to 2^m table entries
// for each evaluation.
inline constexpr std::size_t max_sampled_inputs = 12;

class Function {
public:
    enum class Type : std::uint8_t { Sampled = 0, Exponential = 2, Stitching = 3, Calculator = 4 };

    virtual ~Function() = default;

    Type type() const { return type_; }
    std::size_t inputs() const { return domain_.size(); }
    std::size_t outputs() const { return outputs_; }
    const std::vector<Interval>& domain() const { return domain_; }
    // Empty when the function has no Range.
    const std::vector<Interval>& range() const { return range_; }

    // Writes outputs() values to `out`. Missing inputs count as 0 and extra
    // ones are ignored; each is clipped to the Domain (not-a-number counts as
    // the Domain's minimum). Output values that are not numbers become 0,
    // infinities the largest finite float of their sign, then the Range clips
    // them. False when `out` is too small or the function gives no value here.
    bool evaluate(std::span<const float> in, std::span<float> out) const;
    // The same in double precision.
    bool evaluate(std::span<const double> in, std::span<double> out) const;

protected:
    friend struct FunctionAccess;

    Function(Type type, std::vector<Interval> domain, std::vector<Interval> range,
             std::size_t outputs)
        : type_(type)
        , domain_(std::move(domain))
        , range_(std::move(range))
        , outputs_(outputs) {}

    // `in` holds inputs() values within the Domain; writes outputs() values.
    virtual bool compute(const double* in, double* out) const = 0;

private:
    Type type_;
    std::vector<Interval> domain_;
    std::vector<Interval> range_;
    std::size_t outputs_;
};

using SharedFunction = std::shared_ptr<const Function>;

// Builds the function that `object` (a dictionary, a stream or a reference to
// one) describes.
GraphicsResult<SharedFunction> parse_function(const cos::Document& doc, const cos::Object& object);

} // namespace quillery::graphics
