#include "cos/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

namespace quillery::cos {

namespace {

constexpr std::string_view endstream_keyword = "endstream";

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_digit(c); });
}

int hex_value(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

CosError syntax(std::string message, std::size_t offset) {
    return CosError::syntax(std::move(message), offset);
}

// ---- numbers ----

// The decimal exponent of the leading significant digit of a literal made of
// digits, an optional point with digits and an optional exponent (sign
// already removed), clamped far beyond any double. Used only to tell an
// overflowing literal from an underflowing one.
long long leading_exponent(std::string_view literal) {
    constexpr long long clamp = 1'000'000;
    std::size_t i = 0;
    long long int_digits = 0;
    long long leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    while (i < literal.size() && is_digit(literal[i])) {
        if (literal[i] != '0') seen_nonzero = true;
        if (seen_nonzero) int_digits = std::min(int_digits + 1, clamp);
        ++i;
    }
    if (i < literal.size() && literal[i] == '.') {
        ++i;
        while (!seen_nonzero && i < literal.size() && literal[i] == '0') {
            leading_fraction_zeros = std::min(leading_fraction_zeros + 1, clamp);
            ++i;
        }
        while (i < literal.size() && is_digit(literal[i])) ++i;
    }
    long long exponent = 0;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) {
            negative = literal[i] == '-';
            ++i;
        }
        while (i < literal.size() && is_digit(literal[i])) {
            exponent = std::min(exponent * 10 + (literal[i] - '0'), clamp);
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    const long long lead = int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1);
    return lead + exponent;
}

// Converts a literal already checked to be [sign] digits [. digits] [exponent]
// or one of the words inf, infinity, nan (any case, optional sign). Values too
// large for a double become infinities and values too small become zero, as a
// C library's strtod gives them, where from_chars reports an error.
double convert_decimal(std::string_view literal) {
    double value = 0.0;
    const char* first = literal.data();
    const char* last = literal.data() + literal.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        const bool negative = !literal.empty() && literal.front() == '-';
        const std::string_view magnitude =
            (!literal.empty() && (literal.front() == '-' || literal.front() == '+'))
                ? literal.substr(1)
                : literal;
        const double result =
            leading_exponent(magnitude) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -result : result;
    }
    (void)ptr;
    return value;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A decimal floating-point number in the general syntax, the whole text:
// optional sign, then digits with an optional fraction and exponent, or one of
// the words inf, infinity and nan in any case.
std::optional<double> parse_general_float(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::string_view body = text.substr(i);
    if (iequals(body, "inf") || iequals(body, "infinity") || iequals(body, "nan")) {
        if (iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        return text.front() == '-' ? -inf : inf;
    }
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars takes no "+".
    return convert_decimal(text.front() == '+' ? text.substr(1) : text);
}

// A token with a point: always a real. Leading "+" signs go, the first "--"
// becomes "-", and the longest number-shaped prefix is converted; whatever
// follows it is ignored.
double parse_real_token(std::string_view token) {
    std::string work(token.substr(std::min(token.find_first_not_of('+'), token.size())));
    if (const auto dd = work.find("--"); dd != std::string::npos) work.erase(dd, 1);
    std::size_t i = 0;
    if (i < work.size() && (work[i] == '+' || work[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < work.size() && is_digit(work[i])) ++i, ++digits;
    if (i < work.size() && work[i] == '.') {
        ++i;
        while (i < work.size() && is_digit(work[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    std::size_t end = i;
    if (i < work.size() && (work[i] == 'e' || work[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < work.size() && (work[j] == '+' || work[j] == '-')) ++j;
        const std::size_t exp_start = j;
        while (j < work.size() && is_digit(work[j])) ++j;
        if (j > exp_start) end = j;
    }
    std::string_view literal(work.data(), end);
    if (literal.front() == '+') literal.remove_prefix(1);
    return convert_decimal(literal);
}

} // namespace

std::string quoted_literal(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const utf8::Step step = utf8::next(bytes, i);
        i += step.length;
        const char32_t cp = step.cp;
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
            } else {
                utf8::append(out, cp);
            }
        }
    }
    out += '"';
    return out;
}

// ---- byte classes ----

namespace {

enum ByteClass : std::uint8_t { regular, white, delimiter };

// One lookup per byte in the scanning loops.
constexpr std::array<ByteClass, 256> byte_classes = [] {
    std::array<ByteClass, 256> t{};
    for (std::uint8_t b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[b] = white;
    for (char c : std::string_view("()<>[]{}/%")) t[static_cast<std::uint8_t>(c)] = delimiter;
    return t;
}();

} // namespace

bool is_white(std::uint8_t b) {
    return byte_classes[b] == white;
}

bool is_delimiter(std::uint8_t b) {
    return byte_classes[b] == delimiter;
}

bool is_regular(std::uint8_t b) {
    return byte_classes[b] == regular;
}

// ---- Lexer ----

Lexer::Lexer(ByteSpan bytes, std::size_t position)
    : bytes_(bytes)
    , pos_(std::min(position, bytes.size())) {}

void Lexer::set_position(std::size_t pos) {
    pos_ = std::min(pos, bytes_.size());
}

void Lexer::skip_white() {
    const std::size_t n = bytes_.size();
    while (pos_ < n) {
        const std::uint8_t b = bytes_[pos_];
        if (is_white(b)) {
            ++pos_;
        } else if (b == '%') {
            while (pos_ < n && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
        } else {
            break;
        }
    }
}

std::string_view Lexer::token() {
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && is_regular(bytes_[pos_])) ++pos_;
    return base::as_chars(bytes_.subspan(start, pos_ - start));
}

bool Lexer::eat_keyword(std::string_view keyword) {
    skip_white();
    const std::size_t end = pos_ + keyword.size();
    if (end > bytes_.size()) return false;
    if (base::as_chars(bytes_.subspan(pos_, keyword.size())) != keyword) return false;
    if (end < bytes_.size() && is_regular(bytes_[end])) return false;
    pos_ = end;
    return true;
}

CosError Lexer::err(std::size_t offset) const {
    return syntax("unterminated array", offset);
}

CosResult<Object> Lexer::object_depth(unsigned depth) {
    if (depth > max_nesting) {
        depth_limited_ = true;
        return std::unexpected(syntax(std::string(nesting_too_deep), pos_));
    }
    if (count_ != std::numeric_limits<std::uint64_t>::max()) ++count_;
    if (count_ > max_objects_per_lexer) return std::unexpected(syntax("object too large", pos_));
    skip_white();
    if (at_end()) return std::unexpected(syntax("unexpected end of data", bytes_.size()));

    const std::uint8_t b = bytes_[pos_];
    switch (b) {
    case '(': {
        ++pos_;
        auto s = literal_string();
        if (!s) return std::unexpected(std::move(s).error());
        return Object(PdfString{std::move(*s), false});
    }
    case '<': {
        if (pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<') {
            pos_ += 2;
            auto d = dict_body(depth);
            if (!d) return std::unexpected(std::move(d).error());
            return Object(std::move(*d));
        }
        ++pos_;
        auto s = hex_string();
        if (!s) return std::unexpected(std::move(s).error());
        return Object(PdfString{std::move(*s), true});
    }
    case '/': ++pos_; return Object(cos::Name{name_body()});
    case '[': ++pos_; return array_body(depth);
    default: break;
    }
    if (b == '+' || b == '-' || b == '.' || is_digit(b)) return number();

    const std::size_t start = pos_;
    const std::string_view tok = token();
    if (tok.empty()) {
        ++pos_;
        return std::unexpected(syntax(fmt::format("unexpected byte 0x{:02x}", b), start));
    }
    if (tok == "true") return Object(true);
    if (tok == "false") return Object(false);
    if (tok == "null") return Object();
    return std::unexpected(syntax("unexpected keyword " + quoted_literal(tok), start));
}

CosResult<Object> Lexer::array_body(unsigned depth) {
    Array items;
    for (;;) {
        skip_white();
        if (at_end()) return std::unexpected(err(bytes_.size()));
        if (bytes_[pos_] == ']') {
            ++pos_;
            return Object(std::move(items));
        }
        const std::size_t before = pos_;
        auto element = object_depth(depth + 1);
        if (element) {
            items.push_back(std::move(*element));
            continue;
        }
        if (count_ > max_objects_per_lexer || pos_ != before) {
            return std::unexpected(std::move(element).error());
        }
        // Refused by the depth limit: pass over one byte and go on, so that
        // over-deep input is consumed without recursing further.
        set_position(pos_ + 1);
    }
}

CosResult<Object> Lexer::number() {
    const std::size_t start = pos_;
    const std::string_view tok = token();
    if (!utf8::valid(tok)) return std::unexpected(syntax("bad number", pos_));

    if (tok.find('.') != std::string_view::npos) return Object(parse_real_token(tok));

    std::string_view text = tok.substr(std::min(tok.find_first_not_of('+'), tok.size()));
    if (text.starts_with("--")) text.remove_prefix(1);

    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool is_integer = !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
    if (!is_integer) {
        if (const auto real = parse_general_float(text)) return Object(*real);
        return std::unexpected(syntax("bad number " + quoted_literal(tok), start));
    }
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return Object(value);

    // "num gen R": look ahead for a generation and the keyword, and step back
    // when they are not there.
    const std::size_t after = pos_;
    skip_white();
    if (!at_end() && is_digit(bytes_[pos_])) {
        const std::string_view gen = token();
        if (all_digits(gen) && eat_keyword("R")) {
            std::uint32_t g = 0;
            const auto r = std::from_chars(gen.data(), gen.data() + gen.size(), g);
            if (r.ec != std::errc()) g = 0;
            const auto generation = static_cast<std::uint16_t>(std::min<std::uint32_t>(g, 65535));
            return Object(ObjRef{static_cast<std::uint32_t>(value), generation});
        }
    }
    pos_ = after;
    return Object(value);
}

CosResult<std::string> Lexer::literal_string() {
    std::string out;
    std::size_t open = 1;
    const std::size_t n = bytes_.size();
    const auto unterminated = [&] { return std::unexpected(syntax("unterminated string", n)); };
    while (pos_ < n) {
        // Copy the plain bytes up to the next one that needs attention at once.
        std::size_t plain = pos_;
        while (plain < n && bytes_[plain] != '(' && bytes_[plain] != ')' && bytes_[plain] != '\\' &&
               bytes_[plain] != '\r') {
            ++plain;
        }
        out.append(base::as_chars(bytes_.subspan(pos_, plain - pos_)));
        pos_ = plain;
        if (pos_ >= n) break;
        const std::uint8_t b = bytes_[pos_++];
        switch (b) {
        case '(':
            ++open;
            out.push_back('(');
            break;
        case ')':
            if (open == 1) return out;
            --open;
            out.push_back(')');
            break;
        case '\r':
            out.push_back('\n');
            if (pos_ < n && bytes_[pos_] == '\n') ++pos_;
            break;
        case '\\': {
            if (pos_ >= n) return unterminated();
            const std::uint8_t e = bytes_[pos_++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\r':
                if (pos_ < n && bytes_[pos_] == '\n') ++pos_;
                break;
            case '\n': break;
            default:
                if (e >= '0' && e <= '7') {
                    unsigned value = e - '0';
                    for (int k = 1; k < 3 && pos_ < n && bytes_[pos_] >= '0' && bytes_[pos_] <= '7';
                         ++k) {
                        value = value * 8 + (bytes_[pos_++] - '0');
                    }
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    // "(", ")", a second backslash, or any byte the escape
                    // does not know: the byte alone.
                    out.push_back(static_cast<char>(e));
                }
            }
            break;
        }
        default: out.push_back(static_cast<char>(b));
        }
    }
    return unterminated();
}

CosResult<std::string> Lexer::hex_string() {
    std::string out;
    int high = -1;
    const std::size_t n = bytes_.size();
    while (pos_ < n) {
        const std::uint8_t b = bytes_[pos_++];
        if (is_white(b)) continue;
        if (b == '>') {
            if (high >= 0) out.push_back(static_cast<char>(high << 4));
            return out;
        }
        const int v = hex_value(b);
        if (v < 0) return std::unexpected(syntax("invalid hex digit", pos_));
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    return std::unexpected(syntax("unterminated hex string", n));
}

std::string Lexer::name_body() {
    std::string out;
    const std::size_t n = bytes_.size();
    std::size_t run = pos_; // start of the bytes not yet copied
    while (pos_ < n && is_regular(bytes_[pos_])) {
        if (bytes_[pos_] == '#' && pos_ + 2 < n) {
            const int hi = hex_value(bytes_[pos_ + 1]);
            const int lo = hex_value(bytes_[pos_ + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(base::as_chars(bytes_.subspan(run, pos_ - run)));
                out.push_back(static_cast<char>((hi << 4) | lo));
                pos_ += 3;
                run = pos_;
                continue;
            }
        }
        ++pos_;
    }
    out.append(base::as_chars(bytes_.subspan(run, pos_ - run)));
    return out;
}

CosResult<Dict> Lexer::dict_body(unsigned depth) {
    Dict dict;
    const std::size_t n = bytes_.size();
    for (;;) {
        skip_white();
        if (at_end()) return std::unexpected(syntax("unterminated dictionary", n));
        const std::uint8_t b = bytes_[pos_];
        if (b == '/') {
            ++pos_;
            std::string key = name_body();
            skip_white();
            if (pos_ + 1 < n && bytes_[pos_] == '>' && bytes_[pos_ + 1] == '>') {
                // A key without a value right before the end: null.
                dict.set(std::move(key), Object());
                continue;
            }
            auto value = object_depth(depth + 1);
            if (!value) return std::unexpected(std::move(value).error());
            dict.set(std::move(key), std::move(*value));
            continue;
        }
        if (b == '>' && pos_ + 1 < n && bytes_[pos_ + 1] == '>') {
            pos_ += 2;
            return dict;
        }
        // Junk where a key belongs: parse it and drop it, whatever came of it.
        const std::size_t before = pos_;
        (void)object_depth(depth + 1);
        if (count_ > max_objects_per_lexer)
            return std::unexpected(syntax("object too large", pos_));
        if (pos_ == before) set_position(pos_ + 1);
    }
}

std::optional<Dict> salvage_dict(ByteSpan b, std::size_t from, std::uint64_t& work,
                                 std::uint64_t max_work) {
    const std::string_view text = base::as_chars(b);
    Lexer lx(b, from);
    lx.skip_white();
    if (lx.position() + 1 >= b.size() || text.substr(lx.position(), 2) != "<<")
        return std::nullopt;
    const std::size_t start = lx.position() + 2;
    const std::size_t end = std::min(
        {text.find("startxref", start), text.find("trailer", start), b.size()});
    Lexer in(b.first(end), start);
    Dict dict;
    while (work <= max_work) {
        in.skip_white();
        if (in.at_end()) break;
        const std::size_t at = in.position();
        if (text.substr(at, 2) == ">>") break;
        in.set_position(at + 1);
        if (b[at] != '/') continue;
        std::string key = in.name_body();
        const std::size_t value_at = in.position();
        in.set_object_count(0);
        auto value = in.object_depth(1);
        work += in.position() - at;
        if (!value) {
            in.set_position(value_at + 1);
            continue;
        }
        dict.set(std::move(key), std::move(*value));
    }
    return dict;
}

// ---- endstream search ----

const std::vector<std::size_t>& EndstreamTable::offsets(ByteSpan bytes) {
    std::call_once(once_, [&] {
        const std::string_view text = base::as_chars(bytes);
        for (std::size_t at = text.find(endstream_keyword); at != std::string_view::npos;
             at = text.find(endstream_keyword, at + 1)) {
            offsets_.push_back(at);
        }
    });
    return offsets_;
}

std::optional<std::size_t> find_endstream(EndstreamTable* table, ByteSpan bytes,
                                          std::size_t start) {
    if (table) {
        const auto& offsets = table->offsets(bytes);
        const auto it = std::lower_bound(offsets.begin(), offsets.end(), start);
        // An offset the given bytes cannot hold (a table made for other
        // bytes) is never handed out: callers read the bytes before it.
        if (it == offsets.end() || *it > bytes.size() ||
            bytes.size() - *it < endstream_keyword.size()) {
            return std::nullopt;
        }
        return *it;
    }
    if (start > bytes.size() || bytes.size() - start < endstream_keyword.size()) {
        return std::nullopt;
    }
    const std::string_view text = base::as_chars(bytes);
    const std::size_t at = text.find(endstream_keyword, start);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// ---- indirect objects ----

namespace {

// An object-header number: an unsigned decimal that fits 64 bits, with at
// most one leading "+".
std::optional<std::uint64_t> header_number(std::string_view tok) {
    if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
    if (!all_digits(tok)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), value);
    if (ec != std::errc() || ptr != tok.data() + tok.size()) return std::nullopt;
    return value;
}

// Where the stream data begin: after "stream", spaces and tabs are passed
// over only when a line end follows them; then one CR LF, CR or LF.
std::size_t stream_data_start(ByteSpan bytes, std::size_t after_keyword) {
    const std::size_t n = bytes.size();
    std::size_t p = after_keyword;
    while (p < n && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
    std::size_t start = (p < n && (bytes[p] == '\r' || bytes[p] == '\n')) ? p : after_keyword;
    if (start < n && bytes[start] == '\r') {
        ++start;
        if (start < n && bytes[start] == '\n') ++start;
    } else if (start < n && bytes[start] == '\n') {
        ++start;
    }
    return start;
}

// The stream end given by /Length when it is usable: non-negative, inside
// the bytes, and followed by "endstream".
std::optional<std::size_t> end_from_length(ByteSpan bytes, const Dict& dict, std::size_t start,
                                           const LengthResolver& resolve) {
    const Object* length = dict.get("Length");
    if (!length) return std::nullopt;
    std::int64_t value = 0;
    if (const auto* i = std::get_if<std::int64_t>(&length->variant())) {
        value = *i;
    } else if (const auto ref = length->as_ref()) {
        if (!resolve) return std::nullopt;
        const auto resolved = resolve(ref->num, ref->generation);
        if (!resolved) return std::nullopt;
        value = static_cast<std::int64_t>(*resolved);
    } else {
        return std::nullopt;
    }
    if (value < 0) return std::nullopt;
    const auto len = static_cast<std::uint64_t>(value);
    if (start > bytes.size() || len > bytes.size() - start) return std::nullopt;
    const std::size_t end = start + static_cast<std::size_t>(len);
    Lexer after(bytes, end);
    if (!after.eat_keyword(endstream_keyword)) return std::nullopt;
    return end;
}

} // namespace

CosResult<IndirectObject> parse_indirect_in(ByteSpan bytes, const SharedBuffer* shared,
                                            std::size_t offset, const LengthResolver& resolve,
                                            EndstreamTable* table, std::size_t syntax_end) {
    Lexer lex(bytes.first(std::min(syntax_end, bytes.size())), offset);
    lex.skip_white();
    const auto num = header_number(lex.token());
    lex.skip_white();
    const auto gen = header_number(lex.token());
    if (!num || !gen) return std::unexpected(syntax("expected object header", offset));
    if (!lex.eat_keyword("obj")) return std::unexpected(syntax("expected 'obj'", lex.position()));

    const ObjRef ref{
        static_cast<std::uint32_t>(std::min<std::uint64_t>(*num, 0xFFFFFFFFu)),
        static_cast<std::uint16_t>(std::min<std::uint64_t>(*gen, 0xFFFFu)),
    };

    lex.set_object_count(0);
    auto parsed = lex.object_depth(0);
    if (!parsed) {
        // "7 0 obj ) endobj": a broken object that is properly closed is null.
        if (lex.eat_keyword("endobj")) return IndirectObject{ref, Object(), false};
        return std::unexpected(std::move(parsed).error());
    }
    Object object = std::move(*parsed);
    Dict* dict = object.as_dict();
    const bool cut = lex.reached_depth_limit();
    if (!dict || !lex.eat_keyword("stream")) return IndirectObject{ref, std::move(object), cut};

    const std::size_t start = stream_data_start(bytes, lex.position());
    std::size_t end = 0;
    if (const auto by_length = end_from_length(bytes, *dict, start, resolve)) {
        end = *by_length;
    } else {
        const auto found = find_endstream(table, bytes, start);
        if (!found) return std::unexpected(syntax("stream without endstream", start));
        end = *found;
        if (end > start && bytes[end - 1] == '\n') --end;
        if (end > start && bytes[end - 1] == '\r') --end;
    }

    Bytes data;
    if (shared && *shared) {
        if (end > (*shared)->size()) {
            return std::unexpected(syntax("stream data past the end of the file", start));
        }
        data = Bytes(*shared, start, end);
    } else {
        data = Bytes::own(ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    Dict stream_dict = std::move(*dict);
    stream_dict.set("Length", Object(static_cast<std::int64_t>(end - start)));
    return IndirectObject{ref, Object(Stream{std::move(stream_dict), std::move(data)}), cut};
}

} // namespace quillery::cos
