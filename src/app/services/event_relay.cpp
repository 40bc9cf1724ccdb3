#include <nlohmann/json.hpp>

#include "app/services/operation.hpp"
#include "core/events.hpp"

namespace norvu::app::services {
namespace event_operations {

using core::emit_to_all;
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
void emit_request(OperationCall& call, bool targeted) {
    const json& args = call.args;
    auto event = args.find("event");
    if (event == args.end() || !event->is_string() || !valid_event_name(event->get<std::string>())) {
        call.reply.err("invalid event name");
        return;
    }
    std::string name = event->get<std::string>();
    auto payload_it = args.find("payload");
    std::string payload = payload_it != args.end() ? payload_it->dump() : "null";
    if (!targeted) {
        emit_to_all(call.app, name, std::move(payload));
    } else {
        auto target = args.find("target");
        if (target == args.end() || !target->is_string()) {
            call.reply.err("invalid target");
            return;
        }
        if (auto window = call.app.platform().get_window(target->get<std::string>()))
            (void)window->emit(name, std::move(payload));
    }
    call.reply.ok(nullptr);
}

void emit(OperationCall& call) { emit_request(call, false); }
void emit_to(OperationCall& call) { emit_request(call, true); }

// Listening happens in the page: the bridge hands every event to the page's
// own listeners. The native side only checks access and the name.
void listen(OperationCall& call) {
    auto event = call.args.find("event");
    if (event == call.args.end() || !event->is_string() || !valid_event_name(event->get<std::string>())) {
        call.reply.err("invalid event name");
        return;
    }
    call.reply.ok(nullptr);
}
}  // namespace event_operations

}  // namespace norvu::app::services
