#include "engine/vo_page_range.hpp"

#include <charconv>
#include <set>

#include "engine/text.hpp"

namespace quillery::engine::vo_page_range {

namespace {

// Trimmed of Unicode white space; the view stays inside `s`.
std::string_view trim(std::string_view s) {
    const std::string trimmed = trim_unicode(s);
    if (trimmed.empty()) return s.substr(0, 0);
    const std::size_t at = s.find(trimmed);
    return at == std::string_view::npos ? s.substr(0, 0) : s.substr(at, trimmed.size());
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    return n;
}

// The first 80 characters.
std::string first_chars(std::string_view s, std::size_t limit) {
    const std::u32string chars = decode_utf8(s);
    return encode_utf8(std::u32string_view(chars).substr(0, limit));
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string RangeError::text() const {
    return said([](std::string_view) { return std::nullopt; });
}

std::string RangeError::said(
    const std::function<std::optional<std::string>(std::string_view)>& plain) const {
    struct English {
        std::string_view operator()(const LimitExceeded&) const {
            return "The page selection exceeds the safety limit.";
        }
        std::string_view operator()(const Invalid&) const {
            return "Invalid page selection: {token}. Use 1-3, r1, z, :odd or x3-4.";
        }
        std::string_view operator()(const Outside&) const {
            return "Page {token} is outside this document (1 to {count}).";
        }
        std::string_view operator()(const FilterMisplaced&) const {
            return "Use one final filter: :odd or :even.";
        }
        std::string_view operator()(const NoPages&) const {
            return "The page selection contains no pages.";
        }
    };
    const std::string_view english = std::visit(English{}, value_);
    std::string out = plain(english).value_or(std::string(english));
    if (const auto* invalid = std::get_if<Invalid>(&value_)) replace_all(out, "{token}", invalid->token);
    if (const auto* outside = std::get_if<Outside>(&value_)) {
        replace_all(out, "{token}", outside->token);
        replace_all(out, "{count}", std::to_string(outside->count));
    }
    return out;
}

std::string normalize(std::string_view text) {
    std::u32string chars = decode_utf8(text);
    for (char32_t& c : chars) {
        if (c >= 0x660 && c <= 0x669) c = U'0' + (c - 0x660);
        else if (c >= 0x6F0 && c <= 0x6F9) c = U'0' + (c - 0x6F0);
        else if (c == 0x2013 || c == 0x2014) c = U'-';
        else if (c == 0x60C) c = U',';
        else if (c == 0x61B) c = U';';
    }
    return encode_utf8(chars);
}

Result<std::size_t, RangeError> endpoint(std::string_view text, std::size_t page_count) {
    const std::string_view t = trim(text);
    if (t == "z") {
        if (page_count == 0) return std::unexpected(RangeError(RangeError::Outside{"z", 0}));
        return page_count - 1;
    }
    const bool from_end = t.size() > 1 && t[0] == 'r' && all_digits(t.substr(1));
    if (from_end || all_digits(t)) {
        auto n = number(from_end ? t.substr(1) : t);
        if (!n) return std::unexpected(RangeError(RangeError::Invalid{first_chars(t, 80)}));
        if (*n < 1 || *n > page_count)
            return std::unexpected(RangeError(RangeError::Outside{std::string(t), page_count}));
        return from_end ? page_count - *n : *n - 1;
    }
    return std::unexpected(RangeError(RangeError::Invalid{first_chars(t, 80)}));
}

Result<std::vector<std::size_t>, RangeError> parse(std::string_view text, std::size_t page_count) {
    if (text.size() > TEXT_LIMIT || page_count > PAGE_LIMIT)
        return std::unexpected(RangeError(RangeError::LimitExceeded{}));
    const std::string normalized = normalize(text);
    std::string_view list = trim(normalized);
    if (list.empty()) return std::vector<std::size_t>{};

    std::optional<bool> odd; // true: keep page numbers 1, 3, 5...
    if (const std::size_t colon = list.rfind(':'); colon != std::string_view::npos) {
        if (list.substr(0, colon).find(':') != std::string_view::npos)
            return std::unexpected(RangeError(RangeError::FilterMisplaced{}));
        const std::string_view filter = trim(list.substr(colon + 1));
        if (filter == "odd") odd = true;
        else if (filter == "even") odd = false;
        else return std::unexpected(RangeError(RangeError::FilterMisplaced{}));
        list = trim(list.substr(0, colon));
    }

    std::vector<std::size_t> selection;
    std::set<std::size_t> listed;
    std::set<std::size_t> excluded;
    bool any_inclusion = false;
    if (!list.empty()) {
        std::size_t budget = PAGE_LIMIT;
        std::size_t start = 0;
        while (true) {
            const std::size_t sep = list.find_first_of(",;", start);
            std::string_view piece =
                trim(list.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
            const bool exclusion = !piece.empty() && piece[0] == 'x';
            if (exclusion) piece = trim(piece.substr(1));
            std::size_t first = 0, last = 0;
            if (const std::size_t dash = piece.find('-'); dash != std::string_view::npos) {
                if (page_count == 0) return std::unexpected(RangeError(RangeError::NoPages{}));
                const std::string_view a = trim(piece.substr(0, dash));
                const std::string_view b = trim(piece.substr(dash + 1));
                first = a.empty() ? 0 : QTRY(endpoint(a, page_count));
                last = b.empty() ? page_count - 1 : QTRY(endpoint(b, page_count));
            } else {
                first = last = QTRY(endpoint(piece, page_count));
            }
            const std::size_t span = (first > last ? first - last : last - first) + 1;
            if (span > budget) return std::unexpected(RangeError(RangeError::LimitExceeded{}));
            budget -= span;
            if (exclusion) {
                for (std::size_t i = std::min(first, last); i <= std::max(first, last); ++i)
                    excluded.insert(i);
            } else {
                any_inclusion = true;
                for (std::size_t k = 0; k < span; ++k) {
                    const std::size_t i = first <= last ? first + k : first - k;
                    if (listed.insert(i).second) selection.push_back(i);
                }
            }
            if (sep == std::string_view::npos) break;
            start = sep + 1;
        }
    }
    if (!any_inclusion) {
        selection.clear();
        for (std::size_t i = 0; i < page_count; ++i) selection.push_back(i);
    }
    std::erase_if(selection, [&](std::size_t i) {
        if (excluded.contains(i)) return true;
        if (odd) return (*odd) != (i % 2 == 0);
        return false;
    });
    if (selection.empty()) return std::unexpected(RangeError(RangeError::NoPages{}));
    return selection;
}

std::vector<std::size_t> filter_pages(const std::vector<render::inspect::PageInfo>& pages,
                                      const std::vector<std::size_t>& indices, Parity parity,
                                      Orientation orientation) {
    std::vector<std::size_t> out;
    for (std::size_t i : indices) {
        if (i >= pages.size()) continue;
        if (parity == Parity::EvenPages && i % 2 == 0) continue;
        if (parity == Parity::OddPages && i % 2 == 1) continue;
        const auto& p = pages[i];
        if (orientation == Orientation::Landscape && !(p.width > p.height)) continue;
        if (orientation == Orientation::Portrait && !(p.height >= p.width)) continue;
        out.push_back(i);
    }
    return out;
}

} // namespace quillery::engine::vo_page_range
