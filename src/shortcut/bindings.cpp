#include "shortcut/bindings.hpp"

#include <optional>

#include "core/json_reader.hpp"

namespace norvu::shortcut {
namespace {

Result<ShortcutBinding> read_binding(const nlohmann::json& value) {
    using core::invalid_type;
    std::optional<std::string> format;
    std::optional<std::string> accelerator;
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            std::optional<std::string>* slot = key == "format"        ? &format
                                               : key == "accelerator" ? &accelerator
                                                                      : nullptr;
            if (slot == nullptr) continue;
            if (*slot) return fail("duplicate field `" + key + "`");
            if (!item.is_string()) return fail(invalid_type(item, "a string"));
            *slot = item.get<std::string>();
        }
        if (!format) return fail("missing field `format`");
        if (!accelerator) return fail("missing field `accelerator`");
        return ShortcutBinding{*format, *accelerator};
    }
    if (value.is_array()) {
        // Elements are read in order, as a sequence reader does: a missing or
        // mistyped one is named first, surplus elements only afterwards.
        for (size_t i = 0; i < 2; ++i) {
            if (i >= value.size())
                return fail("invalid length " + std::to_string(i) +
                            ", expected struct ShortcutBinding with 2 elements");
            if (!value[i].is_string()) return fail(invalid_type(value[i], "a string"));
        }
        if (value.size() > 2)
            return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        return ShortcutBinding{value[0].get<std::string>(), value[1].get<std::string>()};
    }
    return fail(invalid_type(value, "struct ShortcutBinding"));
}

}  // namespace

Result<std::vector<ShortcutBinding>> read_shortcut_bindings(const nlohmann::json& value) {
    if (!value.is_array()) return fail(core::invalid_type(value, "a sequence"));
    std::vector<ShortcutBinding> bindings;
    for (const auto& item : value) {
        auto binding = NORVU_TRY(read_binding(item));
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

}  // namespace norvu::shortcut
