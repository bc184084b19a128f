#include "cos/writer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <variant>

namespace quillery::cos {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Reals with no fractional part up to this magnitude are written as integers;
// beyond it they keep a trailing point so that readers see a real.
constexpr double max_integral_real = 2147483647.0;

void put(ByteVector& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void put_hex(ByteVector& out, std::uint8_t b) {
    out.push_back(static_cast<std::uint8_t>(hex_digits[b >> 4]));
    out.push_back(static_cast<std::uint8_t>(hex_digits[b & 0x0F]));
}

template <class I>
void write_integer(I value, ByteVector& out) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    put(out, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// The shortest digits that read back as the same double, laid out in
// positional notation (never an exponent).
void write_real(double v, ByteVector& out) {
    if (!std::isfinite(v)) {
        out.push_back('0');
        return;
    }
    if (std::trunc(v) == v && std::fabs(v) <= max_integral_real) {
        write_integer(static_cast<std::int64_t>(v), out);
        return;
    }
    // Scientific shortest form: [-]d[.ddd]e(+|-)xx, at most 24 characters.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::size_t i = 0;
    if (sci[i] == '-') {
        out.push_back('-');
        ++i;
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (; i < e_pos; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    // The value is 0.d1d2...dn times 10^(exponent + 1).
    const long n = static_cast<long>(digits.size());
    const long point = static_cast<long>(exponent) + 1; // digits before the point
    if (point >= n) {
        put(out, digits);
        out.insert(out.end(), static_cast<std::size_t>(point - n), '0');
        out.push_back('.');
    } else if (point > 0) {
        put(out, std::string_view(digits).substr(0, static_cast<std::size_t>(point)));
        out.push_back('.');
        put(out, std::string_view(digits).substr(static_cast<std::size_t>(point)));
    } else {
        put(out, "0.");
        out.insert(out.end(), static_cast<std::size_t>(-point), '0');
        put(out, digits);
    }
}

bool is_text_byte(std::uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r';
}

void write_string(const PdfString& s, ByteVector& out) {
    const std::string& bytes = s.content;
    std::size_t non_text = 0;
    for (const char c : bytes) {
        if (!is_text_byte(static_cast<std::uint8_t>(c))) ++non_text;
    }
    // More than a quarter of non-text bytes makes the hexadecimal form
    // (4 * count > n, written without the product). An empty string is
    // compared as if it had one byte, so only the flag makes it hexadecimal.
    const std::size_t n = bytes.empty() ? 1 : bytes.size();
    if (s.hex || non_text > n / 4) {
        out.push_back('<');
        for (const char c : bytes) put_hex(out, static_cast<std::uint8_t>(c));
        out.push_back('>');
        return;
    }
    out.push_back('(');
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (b) {
        case 0x08: put(out, "\\b"); break;
        case '\t': put(out, "\\t"); break;
        case '\n': put(out, "\\n"); break;
        case 0x0C: put(out, "\\f"); break;
        case '\r': put(out, "\\r"); break;
        case '(':
        case ')':
        case '\\':
            out.push_back('\\');
            out.push_back(b);
            break;
        default:
            if (b < 0x20 || b > 0x7E) {
                out.push_back('\\');
                out.push_back(static_cast<std::uint8_t>('0' + (b >> 6)));
                out.push_back(static_cast<std::uint8_t>('0' + ((b >> 3) & 7)));
                out.push_back(static_cast<std::uint8_t>('0' + (b & 7)));
            } else {
                out.push_back(b);
            }
        }
    }
    out.push_back(')');
}

bool name_byte_needs_escape(std::uint8_t b) {
    if (b <= 0x20 || b >= 0x7F) return true;
    switch (b) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
    }
}

// A dictionary, with the value under "Length" replaced by `length` when one is
// given (appended when the key is absent): the dictionary of a stream is
// written without copying it.
void write_dict_entries(const Dict& dict, const std::size_t* length, ByteVector& out) {
    put(out, "<<");
    bool length_written = false;
    for (const auto& [key, value] : dict) {
        write_name(key, out);
        out.push_back(' ');
        if (length && key == "Length") {
            write_integer(*length, out);
            length_written = true;
        } else {
            serialize(value, out);
        }
    }
    if (length && !length_written) {
        write_name("Length", out);
        out.push_back(' ');
        write_integer(*length, out);
    }
    put(out, ">>");
}

void write_stream(const Stream& stream, ByteVector& out) {
    // An invalid range reads as no data, and so has Length 0.
    const ByteSpan data = stream.data.view();
    const std::size_t length = data.size();
    write_dict_entries(stream.dict, &length, out);
    put(out, "\nstream\n");
    out.insert(out.end(), data.begin(), data.end());
    put(out, "\nendstream");
}

} // namespace

void write_name(std::string_view name, ByteVector& out) {
    out.push_back('/');
    for (const char c : name) {
        const auto b = static_cast<std::uint8_t>(c);
        if (name_byte_needs_escape(b)) {
            out.push_back('#');
            put_hex(out, b);
        } else {
            out.push_back(b);
        }
    }
}

void write_dict(const Dict& dict, ByteVector& out) {
    write_dict_entries(dict, nullptr, out);
}

void serialize(const Object& object, ByteVector& out) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                put(out, "null");
            } else if constexpr (std::is_same_v<T, bool>) {
                put(out, v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                write_integer(v, out);
            } else if constexpr (std::is_same_v<T, double>) {
                write_real(v, out);
            } else if constexpr (std::is_same_v<T, PdfString>) {
                write_string(v, out);
            } else if constexpr (std::is_same_v<T, Name>) {
                write_name(v.bytes, out);
            } else if constexpr (std::is_same_v<T, Array>) {
                out.push_back('[');
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out.push_back(' ');
                    serialize(v[i], out);
                }
                out.push_back(']');
            } else if constexpr (std::is_same_v<T, Dict>) {
                write_dict(v, out);
            } else if constexpr (std::is_same_v<T, detail::StreamBox>) {
                // A moved-from box holds nothing; it stands for no stream.
                if (const Stream* s = v.get()) {
                    write_stream(*s, out);
                } else {
                    put(out, "null");
                }
            } else if constexpr (std::is_same_v<T, ObjRef>) {
                write_integer(v.num, out);
                out.push_back(' ');
                write_integer(v.generation, out);
                put(out, " R");
            }
        },
        object.variant());
}

std::string serialized(const Object& object) {
    ByteVector out;
    serialize(object, out);
    return std::string(out.begin(), out.end());
}

void write_indirect(std::uint32_t num, std::uint16_t generation, const Object& object,
                    ByteVector& out) {
    write_integer(num, out);
    out.push_back(' ');
    write_integer(generation, out);
    put(out, " obj\n");
    serialize(object, out);
    put(out, "\nendobj\n");
}

std::string pdf_date(std::int64_t seconds) {
    constexpr std::int64_t seconds_per_day = 86400;
    // Floor division, so that the time of day stays in 0..86399 before 1970.
    std::int64_t days = seconds / seconds_per_day;
    std::int64_t second_of_day = seconds % seconds_per_day;
    if (second_of_day < 0) {
        second_of_day += seconds_per_day;
        --days;
    }
    // Civil date from a day count in 400-year cycles of 146097 days, with the
    // year starting on 1 March so that the leap day comes last.
    const std::int64_t z = days + 719468; // days since 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;                                      // 0..146096
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // 0..399
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // 0..365
    const std::int64_t mp = (5 * doy + 2) / 153;                                    // 0..11
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", year, month, day, second_of_day / 3600,
                       second_of_day / 60 % 60, second_of_day % 60);
}

} // namespace quillery::cos
