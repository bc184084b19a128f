// Filter names and the display texts of filter errors.
#include "filters/filters.hpp"

#include <fmt/format.h>

#include <array>

namespace quillery::filters {
namespace {

struct NameRow {
    std::string_view name;
    Filter::Kind kind;
};

// Every accepted spelling; the first row of each kind is its canonical name.
constexpr std::array<NameRow, 17> names{{
    {"FlateDecode", Filter::Kind::FlateDecode},
    {"LZWDecode", Filter::Kind::LZWDecode},
    {"ASCIIHexDecode", Filter::Kind::ASCIIHexDecode},
    {"ASCII85Decode", Filter::Kind::ASCII85Decode},
    {"RunLengthDecode", Filter::Kind::RunLengthDecode},
    {"DCTDecode", Filter::Kind::DCTDecode},
    {"JPXDecode", Filter::Kind::JPXDecode},
    {"JBIG2Decode", Filter::Kind::JBIG2Decode},
    {"CCITTFaxDecode", Filter::Kind::CCITTFaxDecode},
    {"Crypt", Filter::Kind::Crypt},
    {"Fl", Filter::Kind::FlateDecode},
    {"LZW", Filter::Kind::LZWDecode},
    {"AHx", Filter::Kind::ASCIIHexDecode},
    {"A85", Filter::Kind::ASCII85Decode},
    {"RL", Filter::Kind::RunLengthDecode},
    {"DCT", Filter::Kind::DCTDecode},
    {"CCF", Filter::Kind::CCITTFaxDecode},
}};

// Length of the valid UTF-8 sequence at the front of s, or of the longest
// prefix of one (at least 1) that an invalid sequence starts with.
std::pair<std::size_t, bool> utf8_sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return {1, true};
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= s.size()) return {i, false};
        const unsigned char t = b(i);
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (t < l || t > h) return {i, false};
    }
    return {need + 1, true};
}

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const auto [len, valid] = utf8_sequence(s);
        if (valid) {
            out.append(s.substr(0, len));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        s.remove_prefix(len);
    }
    return out;
}

} // namespace

Filter Filter::from_name(std::string_view name) {
    if (name.starts_with('/')) name.remove_prefix(1);
    for (const NameRow& row : names) {
        if (row.name == name) return Filter(row.kind);
    }
    return other(utf8_lossy(name));
}

std::string_view Filter::name() const {
    if (kind_ == Kind::Other) return other_;
    for (const NameRow& row : names) {
        if (row.kind == kind_) return row.name;
    }
    return other_;
}

std::string FilterError::text() const {
    switch (kind_) {
    case Kind::Unsupported: return fmt::format("unsupported filter: {}", detail_);
    case Kind::LimitExceeded:
        return fmt::format("decoded output exceeds the limit of {} bytes", limit_);
    case Kind::Corrupt: return fmt::format("{}: corrupt data: {}", filter_, detail_);
    }
    return {};
}

} // namespace quillery::filters
