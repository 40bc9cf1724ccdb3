#include <map>

#include "core/json_reader.hpp"
#include "app/services/events.hpp"
#include "app/services/operation.hpp"
#include "context/access_table.hpp"

namespace norvu::app::services {
namespace {

using nlohmann::json;

const std::map<std::string_view, OperationHandler>& handlers() {
    static const auto table = [] {
        std::map<std::string_view, OperationHandler> map;
        for (auto rows : {event_operations(), store_operations(), http_operations(), shell_operations(),
                          path_operations(), window_operations(), app_operations()}) {
            for (const auto& row : rows) map.emplace(row.key, row.handler);
        }
        return map;
    }();
    return table;
}

}  // namespace

bool is_service_operation(std::string_view name) { return name.find('.') != std::string_view::npos; }

bool handle_service_request(App& app, const platform::IpcRequest& request) {
    if (!is_service_operation(request.command)) return false;
    commands::Reply reply(request.responder);
    // The access check comes before anything else; a refusal leaves no trace.
    auto access = context::AccessTable::instance().resolve(request.command,
                                                           context::Caller{request.window_label, "", request.origin});
    if (!access) {
        reply.err(access.error());
        return true;
    }
    auto found = handlers().find(request.command);
    if (found == handlers().end()) {
        reply.err(k_not_supported);
        return true;
    }
    json args = json::parse(request.args_json, nullptr, false);
    if (!args.is_object()) {
        reply.err("invalid args for command `" + request.command + "`: an object is expected");
        return true;
    }
    OperationCall call{app, found->first, request.window_label, std::move(args), reply, access->front()->scope_id};
    found->second(call);
    return true;
}

std::string invalid_arg(const OperationCall& call, std::string_view key, std::string_view reason) {
    return commands::invalid_args_text(key, call.key, reason);
}

Result<std::string> string_arg(const OperationCall& call, const char* key) {
    auto it = call.args.find(key);
    if (it == call.args.end())
        return fail(invalid_arg(call, key, "command " + std::string(call.key) + " missing required key " + key));
    auto value = core::read_string(*it);
    if (!value) return fail(invalid_arg(call, key, value.error()));
    return value;
}

Result<std::optional<std::string>> optional_string_arg(const OperationCall& call, const char* key) {
    auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) return std::optional<std::string>();
    auto value = core::read_string(*it);
    if (!value) return fail(invalid_arg(call, key, value.error()));
    return std::optional<std::string>(std::move(*value));
}

Result<int64_t> integer_arg(const OperationCall& call, const char* key) {
    auto it = call.args.find(key);
    if (it == call.args.end())
        return fail(invalid_arg(call, key, "command " + std::string(call.key) + " missing required key " + key));
    if (!it->is_number_integer()) return fail(invalid_arg(call, key, core::invalid_type(*it, "an integer")));
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        return fail(invalid_arg(call, key, core::invalid_type(*it, "an integer")));
    return it->get<int64_t>();
}

Result<double> number_arg(const OperationCall& call, const char* key) {
    auto it = call.args.find(key);
    if (it == call.args.end())
        return fail(invalid_arg(call, key, "command " + std::string(call.key) + " missing required key " + key));
    if (!it->is_number()) return fail(invalid_arg(call, key, core::invalid_type(*it, "a number")));
    return it->get<double>();
}

}  // namespace norvu::app::services
