// The typed content-operator reader over the input, once whole and once in
// windows cut at points chosen by the input's first two bytes: the operators
// and the way the reading ended must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cos/writer.hpp"
#include "graphics/operators.hpp"

namespace {

using quillery::graphics::Operator;
using quillery::graphics::OperatorReader;

std::string describe(const Operator& op, quillery::base::ByteSpan window, std::size_t base) {
    std::string out(quillery::graphics::op_name(op.kind));
    out += "|" + op.keyword;
    for (double v : op.num) out += "|" + std::to_string(v);
    out += "|" + std::to_string(op.component_count);
    for (int k = 0; k < op.component_count; ++k) out += "," + std::to_string(op.components[k]);
    out += "|" + op.name + "|" + std::to_string(op.has_name) + "|" + op.text + "|";
    out += quillery::cos::serialized(op.object);
    if (op.kind == quillery::graphics::OpKind::BI) {
        out += "|" + quillery::cos::serialized(quillery::cos::Object(op.image_dict)) + "|";
        out.append(reinterpret_cast<const char*>(window.data() + op.image_data.start),
                   op.image_data.end - op.image_data.start);
    }
    out += "|" + std::to_string(base + op.start) + "-" + std::to_string(base + op.end);
    return out;
}

struct Result {
    std::vector<std::string> ops;
    OperatorReader::Stop stop = OperatorReader::Stop::None;
};

Result whole(quillery::base::ByteSpan content) {
    Result r;
    OperatorReader reader(content, true);
    for (Operator op; reader.next(op); op = Operator{}) r.ops.push_back(describe(op, content, 0));
    r.stop = reader.stop();
    return r;
}

Result windowed(quillery::base::ByteSpan content, std::uint32_t seed) {
    Result r;
    std::vector<std::uint8_t> window;
    std::size_t base = 0; // offset of window[0] in the content
    std::size_t fed = 0;
    std::uint32_t state = seed * 2654435761u + 1;
    for (;;) {
        state = state * 1103515245u + 12345u;
        const std::size_t step = 1 + (state >> 8) % (content.size() / 3 + 2);
        const std::size_t to = std::min(content.size(), fed + step);
        window.insert(window.end(), content.begin() + static_cast<std::ptrdiff_t>(fed),
                      content.begin() + static_cast<std::ptrdiff_t>(to));
        fed = to;
        const bool exhausted = fed >= content.size();
        OperatorReader reader(window, exhausted);
        for (Operator op; reader.next(op); op = Operator{})
            r.ops.push_back(describe(op, window, base));
        r.stop = reader.stop();
        if (reader.stop() != OperatorReader::Stop::NeedMore || exhausted) break;
        window.erase(window.begin(),
                     window.begin() + static_cast<std::ptrdiff_t>(reader.consumed()));
        base += reader.consumed();
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 16) return 0;
    const std::uint32_t seed = data[0] | (data[1] << 8);
    const quillery::base::ByteSpan content(data + 2, size - 2);
    const Result a = whole(content);
    const Result b = windowed(content, seed);
    if (a.ops != b.ops || a.stop != b.stop) std::abort();
    return 0;
}
