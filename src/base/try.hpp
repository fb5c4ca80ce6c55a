#pragma once
// Flat early return for std::expected values.

#include <expected>
#include <utility>

// Evaluates an expression yielding std::expected; on failure returns its error
// from the enclosing function, otherwise yields the value (statement expression,
// supported by GCC and Clang). Works for void values too.
// Use it as a statement or as the whole right-hand side of a declaration or
// assignment: returning from inside a braced initializer or next to other
// temporaries of the same expression skips their destructors.
#define TRY(expr)                                                                                                      \
    ({                                                                                                                 \
        auto&& _try_result = (expr);                                                                                   \
        if (!_try_result) [[unlikely]]                                                                                 \
            return std::unexpected(std::move(_try_result).error());                                                    \
        std::move(_try_result).value();                                                                                \
    })
