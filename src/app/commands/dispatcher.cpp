#include "app/commands/dispatcher.hpp"

#include <algorithm>
#include <map>

#include "app/commands/byte_arguments.hpp"
#include "context/access_table.hpp"
#include "core/json_reader.hpp"

namespace norvu::app::commands {
namespace {

using nlohmann::json;

const std::map<std::string_view, const Entry*>& entries_by_name() {
    static const auto by_name = [] {
        std::map<std::string_view, const Entry*> map;
        for (const auto& entry : entry_table()) map.emplace(entry.name, &entry);
        return map;
    }();
    return by_name;
}

const ArgSpec* declared(const Entry& entry, std::string_view key) {
    auto it = std::find_if(entry.args.begin(), entry.args.end(), [&](const ArgSpec& arg) { return arg.key == key; });
    return it == entry.args.end() ? nullptr : &*it;
}

std::string missing_text(std::string_view entry, std::string_view key) {
    return invalid_args_text(key, entry, "command " + std::string(entry) + " missing required key " + std::string(key));
}

// The one reading of an argument: the value of `key`, nullptr for an
// optional one absent or null, the missing-key text for a required one.
Result<const json*> argument(std::string_view entry, const json& args, std::string_view key, bool optional) {
    auto it = args.find(key);
    if (it == args.end() || (optional && it->is_null())) {
        if (optional) return static_cast<const json*>(nullptr);
        return fail(missing_text(entry, key));
    }
    return &*it;
}

Result<json> checked_arguments(const Entry& entry, json args) {
    for (const auto& arg : entry.args) {
        auto value = NORVU_TRY(argument(entry.name, args, arg.key, arg.optional));
        if (value == nullptr) continue;
        if (auto valid = arg.check(*value); !valid) return fail(invalid_args_text(arg.key, entry.name, valid.error()));
    }
    return args;
}

bool is_service_operation(std::string_view name) { return name.find('.') != std::string_view::npos; }

void run_command(App& app, const Entry& entry, const platform::IpcRequest& request) {
    Reply reply(request.responder);
    auto args = request.binary ? read_arguments(entry, request.args_json, *request.binary)
                               : read_arguments(entry, request.args_json);
    if (!args) {
        // Nobody will take the bytes still arriving.
        if (request.binary && request.binary->stream) request.binary->stream->abandon();
        return reply.err(args.error());
    }
    Call call{app, entry.name, request.window_label, std::move(*args), reply, std::nullopt, &request};
    entry.body(call);
}

void run_operation(App& app, const Entry* entry, const platform::IpcRequest& request) {
    Reply reply(request.responder);
    // The access check comes before anything else; a refusal leaves no trace.
    auto access = context::AccessTable::instance().resolve(request.command,
                                                           context::Caller{request.window_label, "", request.origin});
    if (!access) return reply.err(access.error());
    if (entry == nullptr) return reply.err(k_not_supported);
    // Operations read JSON alone: bytes come as the array of integers the
    // page could have sent instead.
    json args = json::parse(request.binary
                                ? with_byte_array(request.args_json, request.binary->name, request.binary->bytes)
                                : request.args_json,
                            nullptr, false);
    if (!args.is_object())
        return reply.err("invalid args for command `" + request.command + "`: an object is expected");
    Call call{app, entry->name, request.window_label, std::move(args), reply, access->front()->scope_id, &request};
    entry->body(call);
}

}  // namespace

std::vector<Entry> command_table() {
    std::vector<Entry> commands;
    for (const auto& entry : entry_table()) {
        if (entry.access == Access::any_page) commands.push_back(entry);
    }
    return commands;
}

const Entry* find_entry(std::string_view name) {
    auto found = entries_by_name().find(name);
    return found == entries_by_name().end() ? nullptr : found->second;
}

const Entry* find_command(std::string_view name) {
    const Entry* entry = find_entry(name);
    return entry != nullptr && entry->access == Access::any_page ? entry : nullptr;
}

Result<json> read_arguments(const Entry& entry, const std::string& args_json) {
    if (entry.args.empty()) return json::object();
    return checked_arguments(entry, parse_arguments_object(args_json, declared(entry, "bytes") != nullptr));
}

Result<json> read_arguments(const Entry& entry, const std::string& args_json, platform::IpcBinaryArgument& binary) {
    if (entry.args.empty()) return json::object();
    if (binary.name == "bytes" && declared(entry, "bytes")) {
        // The bytes are the value the array scan would have made: taken, not copied.
        json args = parse_arguments_object(args_json, false);
        args["bytes"] = json::binary(std::move(binary.bytes));
        return checked_arguments(entry, std::move(args));
    }
    // Bytes where the entry reads something else: judged as the array of
    // integers they stand for, so the answer is the one that array gets.
    if (declared(entry, binary.name))
        return read_arguments(entry, with_byte_array(args_json, binary.name, binary.bytes));
    return read_arguments(entry, args_json);  // a key the entry does not read, like any other
}

bool streams_bytes(const std::string& name, const std::string& key) {
    const Entry* entry = find_entry(name);
    if (entry == nullptr) return false;
    const ArgSpec* arg = declared(*entry, key);
    return arg != nullptr && arg->streamed;
}

void route_request(App& app, const platform::IpcRequest& request) {
    const Entry* entry = find_entry(request.command);
    if (entry != nullptr && entry->access == Access::any_page) return run_command(app, *entry, request);
    if (is_service_operation(request.command)) return run_operation(app, entry, request);
    Reply(request.responder).err(command_not_found_text(request.command));
}

std::string invalid_arg(const Call& call, std::string_view key, std::string_view reason) {
    return invalid_args_text(key, call.key, reason);
}

Result<std::string> string_arg(const Call& call, const char* key) {
    auto value = NORVU_TRY(argument(call.key, call.args, key, false));
    auto text = core::read_string(*value);
    if (!text) return fail(invalid_arg(call, key, text.error()));
    return text;
}

Result<std::optional<std::string>> optional_string_arg(const Call& call, const char* key) {
    auto value = NORVU_TRY(argument(call.key, call.args, key, true));
    if (value == nullptr) return std::optional<std::string>();
    auto text = core::read_string(*value);
    if (!text) return fail(invalid_arg(call, key, text.error()));
    return std::optional<std::string>(std::move(*text));
}

Result<int64_t> integer_arg(const Call& call, const char* key) {
    auto value = NORVU_TRY(argument(call.key, call.args, key, false));
    bool fits = value->is_number_integer() &&
                !(value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX));
    if (!fits) return fail(invalid_arg(call, key, core::invalid_type(*value, "an integer")));
    return value->get<int64_t>();
}

Result<double> number_arg(const Call& call, const char* key) {
    auto value = NORVU_TRY(argument(call.key, call.args, key, false));
    if (!value->is_number()) return fail(invalid_arg(call, key, core::invalid_type(*value, "a number")));
    return value->get<double>();
}

bool optional_flag(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace norvu::app::commands
