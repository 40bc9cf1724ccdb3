#include "core/json_reader.hpp"

#include <limits>

namespace norvu::core {

std::string describe_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::string: return "string " + value.dump();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const nlohmann::json& value, const std::string& expected) {
    return "invalid type: " + describe_value(value) + ", expected " + expected;
}

Result<bool> read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<std::string> read_string(const nlohmann::json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<int32_t> read_i32(const nlohmann::json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) {
        bool fits = value.is_number_unsigned()
                        ? value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                        : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                              value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (fits) return static_cast<int32_t>(value.get<int64_t>());
        return fail("invalid value: integer `" + value.dump() + "`, expected i32");
    }
    return fail(invalid_type(value, "i32"));
}

Result<uint64_t> read_u64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) {
        if (value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
        return fail("invalid value: integer `" + value.dump() + "`, expected u64");
    }
    return fail(invalid_type(value, "u64"));
}

Result<std::vector<std::string>> read_string_list(const nlohmann::json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        auto text = NORVU_TRY(read_string(item));
        out.push_back(std::move(text));
    }
    return out;
}

Result<std::vector<uint8_t>> read_bytes(const nlohmann::json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<uint8_t> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        bool integer = item.is_number_unsigned() || item.is_number_integer();
        if (!integer) return fail(invalid_type(item, "u8"));
        if (item.is_number_integer() && (item.get<int64_t>() < 0 || item.get<int64_t>() > 255))
            return fail("invalid value: integer `" + item.dump() + "`, expected u8");
        if (item.is_number_unsigned() && item.get<uint64_t>() > 255)
            return fail("invalid value: integer `" + item.dump() + "`, expected u8");
        out.push_back(static_cast<uint8_t>(item.get<uint64_t>()));
    }
    return out;
}

}  // namespace norvu::core
