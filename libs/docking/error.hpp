// Why a layout change was refused. The text is a fixed English message that
// the interface puts into its notification.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quillery::docking {

struct DockError {
    enum class Kind : std::uint8_t {
        LimitExceeded,
        DuplicatePanel,
        MissingSource,
        MissingDestination,
        ActiveOutOfBounds,
        InvalidGeometry,
        UnsupportedPlacement,
        NotPermitted,
    };
    Kind kind;

    std::string_view message() const;
    std::string text() const { return std::string(message()); }
    bool operator==(const DockError&) const = default;
};

using DockResult = std::expected<void, DockError>;

inline std::unexpected<DockError> fail(DockError::Kind k) { return std::unexpected(DockError{k}); }

} // namespace quillery::docking
