#include "app/commands/dispatcher.hpp"

#include <algorithm>

#include "app/commands/bodies.hpp"
#include "app/commands/byte_arguments.hpp"
#include "core/json_reader.hpp"
#include "app/services/events.hpp"

namespace norvu::app::commands {

using core::read_bool;
using core::read_bytes;
using core::read_i32;
using core::read_string;
using core::read_string_list;
namespace {

using nlohmann::json;

template <class Reader>
std::function<Result<void>(const json&)> checked(Reader reader) {
    return [reader](const json& value) -> Result<void> {
        NORVU_TRY(reader(value));
        return {};
    };
}

ArgSpec required(const char* key, std::function<Result<void>(const json&)> check) {
    return {key, false, std::move(check)};
}
ArgSpec optional(const char* key, std::function<Result<void>(const json&)> check) {
    return {key, true, std::move(check)};
}

const auto k_bool = checked(read_bool);
const auto k_string = checked(read_string);
const auto k_i32 = checked(read_i32);
const auto k_strings = checked(read_string_list);
// A binary value is an array the request scan already read and checked; a
// reference to a fetched body is looked up by the body itself.
const auto k_bytes = [](const json& value) -> Result<void> {
    if (value.is_binary() || fetched_body_reference(value)) return {};
    return checked(read_bytes)(value);
};
const auto k_app_settings = checked(read_app_settings);
const auto k_bindings = checked(read_shortcut_bindings);

}  // namespace

const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = {
        {"open_path", {required("path", k_string)}, bodies::open_path},
        {"reveal_path", {required("path", k_string)}, bodies::reveal_path},
        {"install_update", {}, bodies::install_update},
        {"get_app_version", {}, bodies::get_app_version},
        {"set_app_settings", {required("settings", k_app_settings)}, bodies::set_app_settings},
        {"set_ai_share_hosts", {required("hosts", k_strings)}, bodies::set_ai_share_hosts},
        {"open_convert_panel", {optional("autoParseLink", k_bool)}, bodies::open_convert_panel},
        {"hide_convert_panel", {}, bodies::hide_convert_panel},
        {"get_pending_update", {}, bodies::get_pending_update},
        {"read_clipboard_text", {}, bodies::read_clipboard_text},
        {"select_download_dir", {optional("currentDir", k_string)}, bodies::select_download_dir},
        {"get_latest_clipboard", {}, bodies::get_latest_clipboard},
        {"save_downloaded_file",
         {required("fileName", k_string), required("bytes", k_bytes), optional("downloadDir", k_string)},
         nullptr,
         bodies::save_downloaded_file},
        {"is_autostart_enabled", {}, bodies::is_autostart_enabled},
        {"set_autostart_enabled", {required("enabled", k_bool)}, bodies::set_autostart_enabled},
        {"apply_convert_shortcuts", {required("bindings", k_bindings)}, bodies::apply_convert_shortcuts},
        {"get_default_download_dir", {}, bodies::get_default_download_dir},
        {"set_float_notify_expanded",
         {required("expanded", k_bool), optional("preservePosition", k_bool)},
         bodies::set_float_notify_expanded},
        {"restore_float_notify_position",
         {required("x", k_i32), required("y", k_i32)},
         bodies::restore_float_notify_position},
    };
    return table;
}

bool optional_flag(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

const CommandSpec* find_command(std::string_view name) {
    for (const auto& entry : command_table()) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

namespace {

bool reads_key(const CommandSpec& spec, std::string_view key) {
    return std::any_of(spec.args.begin(), spec.args.end(), [&](const ArgSpec& arg) { return arg.key == key; });
}

Result<json> checked_arguments(const CommandSpec& spec, json args) {
    for (const auto& arg : spec.args) {
        auto it = args.find(arg.key);
        bool absent = it == args.end() || (arg.optional && it->is_null());
        if (absent) {
            if (arg.optional) continue;
            return fail(invalid_args_text(arg.key, spec.name,
                                          "command " + std::string(spec.name) + " missing required key " + arg.key));
        }
        if (auto valid = arg.check(*it); !valid) return fail(invalid_args_text(arg.key, spec.name, valid.error()));
    }
    return args;
}

}  // namespace

Result<json> read_arguments(const CommandSpec& spec, const std::string& args_json) {
    if (spec.args.empty()) return json::object();
    return checked_arguments(spec, parse_arguments_object(args_json, reads_key(spec, "bytes")));
}

Result<json> read_arguments(const CommandSpec& spec, const std::string& args_json,
                            platform::IpcBinaryArgument& binary) {
    if (spec.args.empty()) return json::object();
    if (binary.name == "bytes" && reads_key(spec, "bytes")) {
        // The bytes are the value the array scan would have made: taken, not copied.
        json args = parse_arguments_object(args_json, false);
        args["bytes"] = json::binary(std::move(binary.bytes));
        return checked_arguments(spec, std::move(args));
    }
    // Bytes where the command reads something else: judged as the array of
    // integers they stand for, so the answer is the one that array gets.
    if (reads_key(spec, binary.name))
        return read_arguments(spec, with_byte_array(args_json, binary.name, binary.bytes));
    return read_arguments(spec, args_json);  // a key the command does not read, like any other
}

bool streams_bytes(const std::string& command, const std::string& name) {
    return command == "save_downloaded_file" && name == "bytes";
}

bool handle_invoke(App& app, const platform::IpcRequest& request) {
    const CommandSpec* spec = find_command(request.command);
    if (spec == nullptr || (!spec->body && !spec->request_body)) return false;

    Reply reply(request.responder);
    auto args = request.binary ? read_arguments(*spec, request.args_json, *request.binary)
                               : read_arguments(*spec, request.args_json);
    if (!args) {
        // Nobody will take the bytes still arriving.
        if (request.binary && request.binary->stream) request.binary->stream->abandon();
        reply.err(args.error());
        return true;
    }
    if (spec->request_body) {
        spec->request_body(app, request, *args, reply);
    } else {
        spec->body(app, *args, reply);
    }
    return true;
}

void route_request(App& app, const platform::IpcRequest& request) {
    if (handle_invoke(app, request)) return;
    if (request.binary) {
        // Services read JSON alone: they get the array of integers the page
        // could have sent instead.
        platform::IpcRequest plain = request;
        plain.args_json = with_byte_array(request.args_json, request.binary->name, request.binary->bytes);
        plain.binary = nullptr;
        if (services::handle_service_request(app, plain)) return;
    } else if (services::handle_service_request(app, request)) {
        return;
    }
    Reply(request.responder).err(command_not_found_text(request.command));
}

}  // namespace norvu::app::commands
