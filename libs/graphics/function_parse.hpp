// Inside the function parser: the state of one parse (budgets, the functions
// already built by reference, the references being built) and the builders of
// each function type.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "graphics/function.hpp"

namespace quillery::graphics::detail {

class FunctionParser {
public:
    explicit FunctionParser(const cos::Document& doc)
        : doc_(doc) {}

    const cos::Document& doc() const { return doc_; }

    // Any function object, at the current nesting depth.
    GraphicsResult<SharedFunction> parse(const cos::Object& object);

    // Decodes a stream's data, charging the parse's byte budget; `limit`
    // bounds this one stream.
    GraphicsResult<cos::ByteVector> stream_data(const cos::Stream& stream, std::uint64_t limit,
                                                const char* what);

private:
    GraphicsResult<SharedFunction> build(const cos::Object& object);

    const cos::Document& doc_;
    std::size_t depth_ = 0;
    std::size_t nodes_ = 0;
    std::uint64_t bytes_ = 0;
    std::map<cos::ObjRef, SharedFunction> built_;
    std::set<cos::ObjRef> building_;
};

// The entries every function has, checked.
struct Common {
    std::vector<Interval> domain;
    std::vector<Interval> range; // empty when absent
};

GraphicsResult<SharedFunction> make_sampled(FunctionParser& parser, const cos::Stream& stream,
                                            Common common);
GraphicsResult<SharedFunction> make_exponential(FunctionParser& parser, const cos::Dict& dict,
                                                Common common);
GraphicsResult<SharedFunction> make_stitching(FunctionParser& parser, const cos::Dict& dict,
                                              Common common);
GraphicsResult<SharedFunction> make_calculator(FunctionParser& parser, const cos::Stream& stream,
                                               Common common);

} // namespace quillery::graphics::detail
