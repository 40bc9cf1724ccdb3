#include "core/events.hpp"

namespace norvu::core {

void emit_to_all(App& app, const std::string& event, const std::string& payload_json) {
    for (const auto& window : app.platform().windows()) (void)window->emit(event, payload_json);
}

void emit_to_all(App& app, const std::string& event, const platform::JsonWithStrings& payload) {
    for (const auto& window : app.platform().windows()) (void)window->emit_with_strings(event, payload);
}

}  // namespace norvu::core
