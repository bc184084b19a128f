#include "i18n/strings.hpp"

#include <unicode/uchar.h>

#include "fonts/utf.hpp"

namespace quillery::i18n {

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

bool is_blank(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size())
        if (!u_isUWhiteSpace(static_cast<UChar32>(fonts::utf::next(line, p)))) return false;
    return true;
}

} // namespace quillery::i18n
