// guard: runs a function and turns an exception that escapes it into an error.
//
// Exceptions never cross a component boundary; guard is the one place where a
// failure inside document code (including std::bad_alloc and logic errors of
// our own) is contained and reported instead of ending the process.
#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <string>
#include <type_traits>

namespace quillery::base {

// The error of a contained failure. `text()` is the message of the exception.
struct Panic {
    std::string message;
    std::string text() const { return message; }
    bool operator==(const Panic&) const = default;
};

// Message of the exception currently being handled; for use inside catch (...).
std::string current_exception_message();

template <class F>
auto guard(F&& f) -> std::expected<std::invoke_result_t<F>, Panic> {
    using R = std::invoke_result_t<F>;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(std::forward<F>(f));
            return {};
        } else {
            return std::invoke(std::forward<F>(f));
        }
    } catch (...) {
        return std::unexpected(Panic{current_exception_message()});
    }
}

} // namespace quillery::base
