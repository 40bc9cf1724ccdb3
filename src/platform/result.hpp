#pragma once

#include <expected>
#include <string>

namespace norvu {

// Errors that a caller answers as text (most platform and command failures).
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace norvu

// The value of a Result, or an early return of its error from the enclosing
// function (whose own Result may hold another value type):
//     auto folder = NORVU_TRY(data_home());
//     NORVU_TRY(make_private_dirs(folder));
#define NORVU_TRY(...)                                                           \
    ({                                                                           \
        auto&& norvu_try_result = (__VA_ARGS__);                                 \
        if (!norvu_try_result) return std::unexpected(norvu_try_result.error()); \
        std::move(norvu_try_result).value();                                     \
    })

namespace norvu {}  // namespace norvu
