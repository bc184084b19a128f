// Results and errors shared by every component.
//
// Every fallible operation returns std::expected<T, E> where E is the
// component's own error type. An error type carries the text the user reads:
// it has a member `std::string text() const`.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillery {

template <class T, class E>
using Result = std::expected<T, E>;

// Propagates the error of an expected-valued expression, otherwise yields its
// value. Usage: `auto obj = QTRY(parse(...));`
#define QTRY(...)                                                                                  \
    ({                                                                                             \
        auto&& quillery_try_result_ = (__VA_ARGS__);                                               \
        if (!quillery_try_result_) [[unlikely]]                                                    \
            return std::unexpected(std::move(quillery_try_result_).error());                       \
        std::move(quillery_try_result_).value();                                                   \
    })

// Propagates the error of an expected<void, E>-valued expression.
#define QTRY_VOID(...)                                                                             \
    do {                                                                                           \
        auto&& quillery_try_result_ = (__VA_ARGS__);                                               \
        if (!quillery_try_result_) [[unlikely]]                                                    \
            return std::unexpected(std::move(quillery_try_result_).error());                       \
    } while (0)

} // namespace quillery
