// Content streams come from files: outside data.
//
// Beyond not crashing, each input is checked for these properties:
// 1. Ranges: every operation's range lies inside the input, ranges do not
//    overlap and come in order, and an operation without image ends with its
//    keyword's bytes.
// 2. A capped read (at most 7 operations, operand limit on) yields a prefix of
//    the full read, ranges included.
// 3. Round trip: when the full read A counts nothing (skipped == 0 and
//    ambiguous_images == 0) and has no "R" operation with two or more
//    operands, the read B of serialize_ops(A.ops) has skipped == 0,
//    ambiguous_images equal to the number of images in A (no interpreter
//    confirms them), the same number of operations, and operation by
//    operation the same keyword, the same operands and the same image
//    dictionary, compared as the writer writes them (a Real that is not
//    finite as the Integer 0, a whole Real within the 32-bit range as that
//    Integer, strings by their bytes whatever their form), and the same image
//    data unless the image dictionary declares a length (L or Length), which
//    then governs the re-read.
//    The "R" exclusion: the writer writes the Real 5.0 as 5, so operands
//    5.0 0 before the keyword R read back as a reference.
// 4. Pieces: the input cut into three pieces reads with one edge pair per
//    piece; splicing without edits gives the pieces back; splicing every
//    operation's written form stays within the pieces.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "content/pieces.hpp"
#include "content/reader.hpp"

namespace {

using namespace quillery;
using content::Op;
using content::Parsed;

void check(bool ok) {
    if (!ok) std::abort();
}

cos::Object as_written(const cos::Object& o) {
    switch (o.type()) {
    case cos::Object::Type::Real: {
        const double d = *o.as_f64();
        if (!std::isfinite(d)) return cos::Object(0);
        if (std::trunc(d) == d && std::fabs(d) <= 2147483647.0) {
            return cos::Object(static_cast<std::int64_t>(d));
        }
        return o;
    }
    case cos::Object::Type::String: return cos::Object::string(o.as_string()->content);
    case cos::Object::Type::Array: {
        cos::Array out;
        for (const cos::Object& e : *o.as_array()) out.push_back(as_written(e));
        return cos::Object(std::move(out));
    }
    case cos::Object::Type::Dict: {
        cos::Dict out;
        for (const auto& [k, v] : *o.as_dict()) out.set(k, as_written(v));
        return cos::Object(std::move(out));
    }
    default: return o;
    }
}

bool same_as_written(const cos::Object& a, const cos::Object& b) {
    return as_written(a) == as_written(b);
}

void check_ranges(std::string_view input, const Parsed& p) {
    std::size_t last_end = 0;
    for (const Op& op : p.ops) {
        check(op.range.start <= op.range.end && op.range.end <= input.size());
        check(op.range.start >= last_end);
        last_end = op.range.end;
        if (!op.image) {
            check(input.substr(0, op.range.end).ends_with(op.keyword));
        } else {
            check(op.range.end == input.size() || input.substr(0, op.range.end).ends_with("EI"));
        }
    }
}

bool has_reference_hazard(const Parsed& p) {
    for (const Op& op : p.ops) {
        if (op.keyword == "R" && op.operands.size() >= 2) return true;
    }
    return false;
}

void check_round_trip(const Parsed& a) {
    const base::ByteVector written = content::serialize_ops(a.ops);
    const Parsed b = content::parse_with_limit(written, content::no_limit);
    std::uint64_t images = 0;
    for (const Op& op : a.ops) images += op.image ? 1 : 0;
    check(b.skipped == 0);
    check(b.ambiguous_images == images);
    check(b.ops.size() == a.ops.size());
    for (std::size_t i = 0; i < a.ops.size(); ++i) {
        const Op& x = a.ops[i];
        const Op& y = b.ops[i];
        check(x.keyword == y.keyword);
        check(x.operands.size() == y.operands.size());
        for (std::size_t k = 0; k < x.operands.size(); ++k) {
            check(same_as_written(x.operands[k], y.operands[k]));
        }
        check(x.image.has_value() == y.image.has_value());
        if (!x.image) continue;
        check(same_as_written(cos::Object(x.image->dict), cos::Object(y.image->dict)));
        if (!x.image->dict.contains("L") && !x.image->dict.contains("Length")) {
            check(x.image->data == y.image->data);
        }
    }
}

void check_pieces(base::ByteSpan input) {
    const std::size_t cut1 = input.size() / 3;
    const std::size_t cut2 = input.size() - input.size() / 4;
    const std::vector<base::ByteSpan> spans{input.subspan(0, cut1),
                                            input.subspan(cut1, cut2 - cut1), input.subspan(cut2)};
    const content::Pieces pieces = content::Pieces::join(spans);
    const Parsed p = content::parse_pieces(pieces);
    check(p.edges.size() == 3);
    const auto same = pieces.splice({});
    check(same.size() == 3);
    for (std::size_t i = 0; i < 3; ++i) {
        check(std::equal(same[i].begin(), same[i].end(), spans[i].begin(), spans[i].end()));
    }
    std::vector<content::Edit> edits;
    std::size_t total = 0;
    for (const Op& op : p.ops) {
        base::ByteVector bytes;
        content::write_op(op, bytes);
        total += bytes.size();
        edits.push_back({op.range, std::move(bytes)});
    }
    const auto out = pieces.splice(std::move(edits));
    check(out.size() == 3);
    std::size_t out_total = 0;
    for (const auto& piece : out) out_total += piece.size();
    check(out_total <= input.size() + total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::ByteSpan input(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Parsed full = content::parse_with_limit(input, content::no_limit);
    check_ranges(text, full);

    const Parsed capped = content::parse_with_limit(input, 7);
    check(capped.ops.size() <= 7);
    check(capped.ops.size() <= full.ops.size());
    for (std::size_t i = 0; i < capped.ops.size(); ++i) check(capped.ops[i] == full.ops[i]);

    if (full.skipped == 0 && full.ambiguous_images == 0 && !has_reference_hazard(full)) {
        check_round_trip(full);
    }
    check_pieces(input);
    return 0;
}
