/*
 * Turns a JSON value into AppSettings, taking either an object keyed by flag name or a positional
 * array, and fails with a worded reason for any other shape, a non-boolean flag, a repeated key or
 * a wrong length.
 */
#include "core/settings_reader.hpp"

#include <array>
#include <optional>

#include "core/json_reader.hpp"

namespace norvu::core {
namespace {

constexpr const char* k_expecting = "struct AppSettings";

}  // namespace

Result<AppSettings> read_app_settings(const nlohmann::json& value) {
    // Index i ties each name to the same slot in flags and to the same position in the array form.
    constexpr std::array<const char*, 3> names = {"clipboardListening", "floatNotify", "minimizeToTray"};
    std::array<std::optional<bool>, 3> flags;

    if (value.is_object()) {
        // Keys other than the three names are passed over without error.
        for (const auto& [key, item] : value.items()) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (key != names[i]) continue;
                if (flags[i]) return fail(std::string("duplicate field `") + names[i] + "`");
                if (!item.is_boolean()) return fail(invalid_type(item, "a boolean"));
                flags[i] = item.get<bool>();
            }
        }
        // Only the first two flags are required; an unset minimizeToTray becomes true below.
        for (size_t i = 0; i < 2; ++i) {
            if (!flags[i]) return fail(std::string("missing field `") + names[i] + "`");
        }
        return AppSettings{*flags[0], *flags[1], flags[2].value_or(true)};
    }

    if (value.is_array()) {
        // The first three elements are type-checked before the length, so [1] fails on its type,
        // not its length.
        for (size_t i = 0; i < value.size() && i < 3; ++i) {
            if (!value[i].is_boolean()) return fail(invalid_type(value[i], "a boolean"));
            flags[i] = value[i].get<bool>();
        }
        if (value.size() < 2)
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct AppSettings with 3 elements");
        if (value.size() > 3)
            return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        return AppSettings{*flags[0], *flags[1], flags[2].value_or(true)};
    }

    return fail(invalid_type(value, k_expecting));
}

}  // namespace norvu::core
