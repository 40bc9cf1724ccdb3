#include "app/services/events.hpp"

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.hpp"

namespace norvu::app::services {
namespace {

using nlohmann::json;

bool valid_event_name(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == ':' || c == '/';
        if (!ok) return false;
    }
    return true;
}

// event.emit {event, payload}: to every window, the sender included.
// event.emit_to {target, event, payload}: to the window with that label.
void emit_request(App& app, const platform::IpcRequest& request, bool targeted) {
    commands::Reply reply(request.responder);
    json args = json::parse(request.args_json, nullptr, false);
    if (!args.is_object() || !args["event"].is_string() || !valid_event_name(args["event"].get<std::string>())) {
        reply.err("invalid event name");
        return;
    }
    std::string event = args["event"].get<std::string>();
    std::string payload = args.contains("payload") ? args["payload"].dump() : "null";
    if (!targeted) {
        emit_to_all(app, event, payload);
    } else {
        if (!args["target"].is_string()) {
            reply.err("invalid target");
            return;
        }
        if (auto window = app.platform().get_window(args["target"].get<std::string>())) (void)window->emit(event, payload);
    }
    reply.ok(nullptr);
}

}  // namespace

void emit_to_all(App& app, const std::string& event, const std::string& payload_json) {
    for (const auto& window : app.platform().windows()) (void)window->emit(event, payload_json);
}

bool handle_service_request(App& app, const platform::IpcRequest& request) {
    if (request.command == "event.emit") {
        emit_request(app, request, false);
        return true;
    }
    if (request.command == "event.emit_to") {
        emit_request(app, request, true);
        return true;
    }
    return false;
}

}  // namespace norvu::app::services
