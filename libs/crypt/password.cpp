#include "crypt/password.hpp"

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "base/utf8.hpp"

namespace quillery::crypt {

namespace {

// The characters PDFDocEncoding places at 18-1F, 80-9E and A0.
struct PdfDocExtra {
    char32_t c;
    std::uint8_t byte;
};
constexpr PdfDocExtra pdfdoc_extras[] = {
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D},
    {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83},
    {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89},
    {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F},
    {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
    {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A}, {0x0142, 0x9B},
    {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
};

// Longer text is not prepared (used as its own bytes): ICU's lengths are
// 32-bit and preparation may quadruple them.
constexpr std::size_t max_prepared_input = 1 << 24;

struct ProfileClose {
    void operator()(UStringPrepProfile* p) const { usprep_close(p); }
};

std::string cut(std::string s, std::size_t max) {
    if (s.size() > max) s.resize(max);
    return s;
}

// SASLprep of the text, or nothing when it refuses (prohibited or unassigned
// characters, the bidirectional rule) or the text is not valid UTF-8.
std::optional<std::string> saslprep(std::string_view utf8) {
    if (utf8.size() > max_prepared_input) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<std::int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::vector<UChar> source(static_cast<std::size_t>(units) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(source.data(), units + 1, nullptr, utf8.data(),
                  static_cast<std::int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;

    std::unique_ptr<UStringPrepProfile, ProfileClose> profile(
        usprep_openByType(USPREP_RFC4013_SASLPREP, &status));
    if (U_FAILURE(status) || !profile) return std::nullopt;
    // Mapping and normalisation may grow the text; a second pass gets the
    // exact size when the first guess is short.
    std::vector<UChar> prepared(static_cast<std::size_t>(units) * 4 + 16);
    UParseError parse_error;
    std::int32_t length = usprep_prepare(profile.get(), source.data(), units, prepared.data(),
                                         static_cast<std::int32_t>(prepared.size()), USPREP_DEFAULT,
                                         &parse_error, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        prepared.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length = usprep_prepare(profile.get(), source.data(), units, prepared.data(),
                                static_cast<std::int32_t>(prepared.size()), USPREP_DEFAULT,
                                &parse_error, &status);
    }
    if (U_FAILURE(status)) return std::nullopt;

    std::int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &bytes, prepared.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), bytes, nullptr, prepared.data(), length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

} // namespace

std::optional<std::uint8_t> pdfdoc_byte(char32_t c) {
    if (c <= 0x17 || (c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xFF))
        return static_cast<std::uint8_t>(c);
    for (const PdfDocExtra& e : pdfdoc_extras)
        if (e.c == c) return e.byte;
    return std::nullopt;
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    base::utf::for_each(s, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) base::utf::append(out, c);
    return out;
}

std::string legacy_password(std::string_view utf8) {
    std::string out;
    for (char32_t c : decode_utf8(utf8)) {
        if (out.size() == legacy_password_max) break;
        if (auto b = pdfdoc_byte(c)) out.push_back(static_cast<char>(*b));
    }
    return out;
}

bool all_pdfdoc(std::string_view utf8) {
    for (char32_t c : decode_utf8(utf8))
        if (!pdfdoc_byte(c)) return false;
    return true;
}

std::string sasl_password(std::string_view utf8) {
    if (auto prepared = saslprep(utf8)) return cut(std::move(*prepared), sasl_password_max);
    return cut(std::string(utf8), sasl_password_max);
}

} // namespace quillery::crypt
