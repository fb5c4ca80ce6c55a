#pragma once
// Flat early return for std::expected values.

#include <expected>
#include <utility>

// Evaluates an expression yielding std::expected; on failure returns its error
// from the enclosing function, otherwise yields the value (statement expression,
// supported by GCC and Clang). Works for void values too.
#define TRY(expr)                                                      \
    ({                                                                 \
        auto&& _try_result = (expr);                                   \
        if (!_try_result) [[unlikely]]                                 \
            return std::unexpected(std::move(_try_result).error());    \
        std::move(_try_result).value();                                \
    })
