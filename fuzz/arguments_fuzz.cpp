// The readers a command's arguments pass before its body runs: the
// arguments object with its byte-array scan (which must give exactly what
// the ordinary JSON road gives), integers, optionals, string lists, the
// settings triple and the hotkey bindings.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/byte_arguments.hpp"
#include "core/json_reader.hpp"
#include "core/settings_reader.hpp"
#include "shortcut/bindings.hpp"

using namespace norvu::app::commands;
using namespace norvu::core;
using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    json scanned = parse_arguments_object(text, true);
    json plain = parse_arguments_object(text, false);
    if (!scanned.is_object() || !plain.is_object()) __builtin_trap();
    if (plain.contains("bytes")) {
        auto a = argument_bytes(scanned["bytes"]);
        auto b = argument_bytes(plain["bytes"]);
        if (a.has_value() != b.has_value()) __builtin_trap();
        if (a && *a != *b) __builtin_trap();
    } else if (scanned.contains("bytes")) {
        __builtin_trap();
    }
    for (const auto& [key, value] : plain.items()) {
        (void)describe_value(value);
        (void)read_bool(value);
        (void)read_string(value);
        if (auto n = read_i32(value); n && (!value.is_number_integer() || value.get<int64_t>() != *n)) __builtin_trap();
        (void)read_string_list(value);
        (void)read_bytes(value);
        (void)norvu::core::read_app_settings(value);
        (void)norvu::shortcut::read_shortcut_bindings(value);
    }
    (void)norvu::core::read_app_settings(plain);
    (void)norvu::shortcut::read_shortcut_bindings(plain);
    return 0;
}
