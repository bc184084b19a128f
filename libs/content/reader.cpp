#include "content/reader.hpp"
#include "base/saturating.hpp"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#include "content/syntax.hpp"

namespace quillery::content {

using base::saturating_add;

using syntax::ends_token;
using syntax::is_delimiter;
using syntax::is_eol;
using syntax::is_white;

namespace {

bool starts_number(std::uint8_t b) {
    return b == '+' || b == '-' || b == '.' || (b >= '0' && b <= '9');
}

// Bytes with which an operand in object syntax begins.
bool starts_operand(std::uint8_t b) {
    return starts_number(b) || b == '(' || b == '/' || b == '<' || b == '[';
}

// Pending operands kept allocated between operations.
constexpr std::size_t pending_reserve = 16;

// Longest number token read on the short path: 18 digits cannot overflow a
// 64-bit integer, and a real this short is never out of a double's range.
constexpr std::size_t plain_number_digits = 18;

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

std::size_t skip_white_only(ByteSpan bytes, std::size_t p) {
    while (p < bytes.size() && is_white(bytes[p])) ++p;
    return p;
}

// Plain numbers ([sign] digits [. digits]), the bulk of content operands,
// read without the general object lexer, which would find the token, check
// it and convert it again. The value is the lexer's own: integers as
// integers, reals converted from the same text. Anything else (exponents,
// repeated signs, long tokens, and an integer that might begin an indirect
// reference "num gen R") gives none and is read the general way, so the
// result never differs. On success `end` is just after the token.
std::optional<cos::Object> plain_number(ByteSpan bytes, std::size_t start, std::size_t& end) {
    const std::size_t n = bytes.size();
    std::size_t i = start;
    const bool negative = bytes[i] == '-';
    if (bytes[i] == '+' || bytes[i] == '-') ++i;
    const std::size_t int_start = i;
    while (i < n && is_digit(bytes[i])) ++i;
    const std::size_t int_digits = i - int_start;
    const bool point = i < n && bytes[i] == '.';
    std::size_t frac_digits = 0;
    if (point) {
        const std::size_t frac_start = ++i;
        while (i < n && is_digit(bytes[i])) ++i;
        frac_digits = i - frac_start;
    }
    if (i < n && !ends_token(bytes[i])) return std::nullopt;
    if (int_digits + frac_digits == 0 || int_digits + frac_digits > plain_number_digits) {
        return std::nullopt;
    }

    if (point) {
        // Converted as the lexer converts a token with a point: without a
        // leading "+", from the whole token.
        const std::size_t from = bytes[start] == '+' ? start + 1 : start;
        const char* first = reinterpret_cast<const char*>(bytes.data() + from);
        const char* last = reinterpret_cast<const char*>(bytes.data() + i);
        double value = 0.0;
        const auto result = std::from_chars(first, last, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) return std::nullopt;
        end = i;
        return cos::Object(value);
    }

    std::int64_t value = 0;
    for (std::size_t k = int_start; k < int_start + int_digits; ++k) {
        value = value * 10 + (bytes[k] - '0');
    }
    if (negative) value = -value;
    if (value >= 0 && value <= std::numeric_limits<std::uint32_t>::max()) {
        // The lexer reads "num gen R" as a reference; leave every input that
        // could be one to it.
        std::size_t j = skip_white_only(bytes, i);
        if (j < n && bytes[j] == '%') return std::nullopt;
        if (j < n && is_digit(bytes[j])) {
            while (j < n && is_digit(bytes[j])) ++j;
            if (j >= n || ends_token(bytes[j])) {
                j = skip_white_only(bytes, j);
                if (j < n && (bytes[j] == '%' || bytes[j] == 'R')) return std::nullopt;
            }
        }
    }
    end = i;
    return cos::Object(value);
}

} // namespace

Ops::Ops(ByteSpan bytes, InstructionReader reader)
    : Ops(bytes, {}, no_limit, std::move(reader)) {}

Ops::Ops(ByteSpan bytes, std::span<const std::size_t> piece_ends, std::size_t max_operands,
         InstructionReader reader)
    : edges_(piece_ends.size())
    , bytes_(bytes)
    , lexer_(bytes)
    , ends_(piece_ends)
    , max_operands_(max_operands)
    , reader_(std::move(reader)) {
    pending_.reserve(pending_reserve);
    std::uint64_t scaled = 0;
    reread_budget_ =
        __builtin_mul_overflow(static_cast<std::uint64_t>(bytes.size()), reread_factor, &scaled)
            ? std::numeric_limits<std::uint64_t>::max()
            : saturating_add(scaled, reread_allowance);
}

void Ops::add_skipped(std::uint64_t n) {
    skipped_ = saturating_add(skipped_, n);
}

std::size_t Ops::skip_white_and_comments(std::size_t p) const {
    const std::size_t n = bytes_.size();
    while (p < n) {
        const std::uint8_t b = bytes_[p];
        if (is_white(b)) {
            ++p;
        } else if (b == '%') {
            ++p;
            while (p < n && !is_eol(bytes_[p])) ++p;
        } else {
            break;
        }
    }
    return p;
}

void Ops::mark_comment_edges(std::size_t from, std::size_t to) {
    const std::uint8_t* base = bytes_.data();
    std::size_t i = from;
    while (i < to && next_boundary_ < ends_.size()) {
        const void* hit = std::memchr(base + i, '%', to - i);
        if (!hit) return;
        const std::size_t start =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        std::size_t end = start + 1;
        while (end < to && !is_eol(bytes_[end])) ++end;
        while (next_boundary_ < ends_.size()) {
            const std::size_t e = ends_[next_boundary_];
            const std::size_t boundary = e == 0 ? 0 : e - 1;
            if (boundary >= end) break;
            if (boundary >= start) {
                edges_[next_boundary_].ends_in_comment = true;
                if (next_boundary_ + 1 < edges_.size()) {
                    edges_[next_boundary_ + 1].starts_in_comment = true;
                }
            }
            ++next_boundary_;
        }
        i = end;
    }
}

void Ops::end_reading() {
    pending_.clear();
    first_operand_.reset();
}

bool Ops::charge_reread(std::size_t reach, std::size_t resume) {
    if (reach > resume) rereads_ = saturating_add(rereads_, reach - resume);
    return rereads_ <= reread_budget_;
}

// Unread bytes count as skipped and the reading ends.
void Ops::stop_reading() {
    add_skipped(bytes_.size() - pos_);
    pos_ = bytes_.size();
    end_reading();
}

std::optional<Op> Ops::next() {
    const std::size_t n = bytes_.size();
    for (;;) {
        const std::size_t run = pos_;
        pos_ = skip_white_and_comments(pos_);
        if (!ends_.empty() && pos_ > run) mark_comment_edges(run, pos_);

        if (pos_ >= n) {
            add_skipped(pending_.size());
            end_reading();
            return std::nullopt;
        }
        if (pending_.size() >= max_operands_) {
            stop_reading();
            return std::nullopt;
        }

        const std::uint8_t b = bytes_[pos_];
        if (starts_number(b)) {
            std::size_t end = pos_;
            if (auto number = plain_number(bytes_, pos_, end)) {
                if (!first_operand_) first_operand_ = pos_;
                pending_.push_back(std::move(*number));
                pos_ = end;
                continue;
            }
        }
        if (starts_operand(b)) {
            const std::size_t start = pos_;
            lexer_.set_position(start);
            lexer_.set_object_count(0);
            auto operand = lexer_.object_depth(0);
            if (operand) {
                if (!first_operand_) first_operand_ = start;
                pending_.push_back(std::move(*operand));
                pos_ = lexer_.position();
                continue;
            }
            if (b == '(') {
                // An unterminated string swallows the rest: nothing after it
                // can be told apart from string content.
                add_skipped(n - start);
                pos_ = n;
                continue;
            }
            const std::size_t advanced = lexer_.position() > start ? lexer_.position() - start : 0;
            if (starts_number(b) && advanced > long_number_token) {
                add_skipped(advanced);
                pos_ = lexer_.position();
            } else {
                add_skipped(1);
                pos_ = start + 1;
                if ((b == '[' || b == '<') && !charge_reread(lexer_.position(), pos_)) {
                    stop_reading();
                    return std::nullopt;
                }
            }
            continue;
        }
        if (is_delimiter(b)) {
            // A closing delimiter or brace where a token should start.
            add_skipped(1);
            ++pos_;
            continue;
        }

        const std::size_t token_start = pos_;
        lexer_.set_position(token_start);
        const std::string_view token = lexer_.token();
        if (token.empty()) {
            add_skipped(1);
            ++pos_;
            continue;
        }
        pos_ = token_start + token.size();
        if (token == "true" || token == "false" || token == "null") {
            if (!first_operand_) first_operand_ = token_start;
            if (token == "null") {
                pending_.emplace_back(cos::Null{});
            } else {
                pending_.emplace_back(token == "true");
            }
            continue;
        }
        if (token == "BI") {
            InlineImageRead read = inline_image(bytes_, token_start, pos_, reader_);
            if (read.ambiguous) ++ambiguous_;
            const std::size_t resume = std::min(std::max(read.resume, pos_), n);
            pos_ = resume;
            // Operands before "BI" belong to no operator; they are dropped.
            pending_.clear();
            if (!charge_reread(read.dict_reach, resume)) {
                // The image is counted with the rest, from its "BI" on.
                pos_ = token_start;
                stop_reading();
                return std::nullopt;
            }
            if (!read.image) {
                add_skipped(resume - token_start);
                first_operand_.reset();
                continue;
            }
            Op op;
            op.keyword = "BI";
            op.image = std::move(read.image);
            op.range = {first_operand_.value_or(token_start), resume};
            first_operand_.reset();
            return op;
        }

        Op op;
        op.keyword.assign(token);
        op.operands.assign(std::make_move_iterator(pending_.begin()),
                           std::make_move_iterator(pending_.end()));
        pending_.clear();
        op.range = {first_operand_.value_or(token_start), pos_};
        first_operand_.reset();
        return op;
    }
}

Parsed parse_with_limit(ByteSpan bytes, std::size_t max_ops, const InstructionReader& reader) {
    Parsed out;
    Ops ops(bytes, {}, max_ops == no_limit ? no_limit : operand_limit, reader);
    if (max_ops == 0) {
        ops.add_skipped(bytes.size());
    } else {
        while (auto op = ops.next()) {
            out.ops.push_back(std::move(*op));
            if (out.ops.size() >= max_ops) {
                ops.add_skipped(bytes.size() - ops.position());
                break;
            }
        }
    }
    out.skipped = ops.skipped();
    out.ambiguous_images = ops.ambiguous_images();
    return out;
}

Parsed parse_pieces(ByteSpan joined, std::span<const std::size_t> ends,
                    const InstructionReader& reader) {
    Parsed out;
    Ops ops(joined, ends, no_limit, reader);
    while (auto op = ops.next()) out.ops.push_back(std::move(*op));
    out.edges = ops.take_edges();
    out.skipped = ops.skipped();
    out.ambiguous_images = ops.ambiguous_images();
    return out;
}

} // namespace quillery::content
