// Page selections typed in the page dialogs: "1-3, 7, r2-r1, x5 :odd".
// Pure: no state, no document; the caller passes the page count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "render/doc_record.hpp"

namespace quillery::engine::vo_page_range {

inline constexpr std::size_t TEXT_LIMIT = 16'384;
inline constexpr std::size_t PAGE_LIMIT = 1'000'000;

class RangeError {
public:
    struct LimitExceeded {};
    struct Invalid {
        std::string token;
    };
    struct Outside {
        std::string token;
        std::size_t count = 0;
    };
    struct FilterMisplaced {};
    struct NoPages {};
    using Value = std::variant<LimitExceeded, Invalid, Outside, FilterMisplaced, NoPages>;

    RangeError(Value value)
        : value_(std::move(value)) {}
    const Value& value() const { return value_; }
    // The English message.
    std::string text() const;
    // The message in the interface language: `plain` gives the translation
    // of an English text, or nothing when the catalogue has none.
    std::string said(
        const std::function<std::optional<std::string>(std::string_view)>& plain) const;

private:
    Value value_;
};

std::string normalize(std::string_view text);
Result<std::size_t, RangeError> endpoint(std::string_view text, std::size_t page_count);
Result<std::vector<std::size_t>, RangeError> parse(std::string_view text, std::size_t page_count);

enum class Parity : std::uint8_t { All, EvenPages, OddPages };
enum class Orientation : std::uint8_t { Any, Landscape, Portrait };

std::vector<std::size_t> filter_pages(const std::vector<render::inspect::PageInfo>& pages,
                                      const std::vector<std::size_t>& indices, Parity parity,
                                      Orientation orientation);

} // namespace quillery::engine::vo_page_range
