#include "core/events.hpp"

#include <utility>

namespace norvu::core {
namespace {

// Each window but the last gets a copy; the last takes the payload itself.
template <class Payload, class Send>
void to_every_window(App& app, Payload payload, Send send) {
    auto windows = app.platform().windows();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        (void)send(*windows[i], i + 1 < windows.size() ? Payload(payload) : std::move(payload));
    }
}

}  // namespace

void emit_to_all(App& app, const std::string& event, std::string payload_json) {
    to_every_window(app, std::move(payload_json), [&](platform::Window& window, std::string payload) {
        return window.emit(event, std::move(payload));
    });
}

void emit_to_all(App& app, const std::string& event, platform::JsonWithStrings payload) {
    to_every_window(app, std::move(payload), [&](platform::Window& window, platform::JsonWithStrings payload) {
        return window.emit_with_strings(event, std::move(payload));
    });
}

}  // namespace norvu::core
