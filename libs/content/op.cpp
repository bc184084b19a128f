#include "content/op.hpp"

#include <string_view>

#include "cos/writer.hpp"

namespace quillery::content {

bool Op::last_numbers(std::span<double> out) const {
    if (operands.size() < out.size()) return false;
    const std::size_t first = operands.size() - out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto n = operands[first + i].as_f64();
        if (!n) return false;
        out[i] = *n;
    }
    return true;
}

namespace {

void append(ByteVector& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace

void write_op(const Op& op, ByteVector& out) {
    if (op.image) {
        append(out, "BI");
        for (const auto& [key, value] : op.image->dict) {
            out.push_back(' ');
            cos::serialize(cos::Object::name(key), out);
            out.push_back(' ');
            cos::serialize(value, out);
        }
        append(out, " ID ");
        out.insert(out.end(), op.image->data.begin(), op.image->data.end());
        append(out, "\nEI\n");
        return;
    }
    for (const cos::Object& operand : op.operands) {
        cos::serialize(operand, out);
        out.push_back(' ');
    }
    append(out, op.keyword);
    out.push_back('\n');
}

ByteVector serialize_ops(std::span<const Op> ops) {
    ByteVector out;
    for (const Op& op : ops) write_op(op, out);
    return out;
}

} // namespace quillery::content
