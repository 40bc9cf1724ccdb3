#include "fixture.hpp"

#include "app/commands/dispatcher.hpp"
#include "app/main_panel.hpp"
#include "app/menu.hpp"

namespace norvu::test {

TestApp::TestApp() {
    auto owned = std::make_unique<platform::headless::HeadlessPlatform>();
    platform = owned.get();
    app = std::make_shared<app::App>(std::move(owned), context::generated_context(nullptr), false);
    app::register_states(*app);

    app::App* raw = app.get();
    platform::Handlers handlers;
    handlers.on_menu_event = [raw](const std::string& id) { app::on_app_menu_event(*raw, id); };
    handlers.on_ipc = [raw](platform::IpcRequest request) { app::commands::route_request(*raw, request); };
    handlers.on_window_event = [raw](platform::Window& window, platform::WindowEvent& event) {
        app::on_window_event(*raw, window, event);
    };
    handlers.on_run_event = [raw](const platform::RunEvent& event) { app::on_run_event(*raw, event); };
    platform->install(std::move(handlers));
}

std::shared_ptr<RecordingResponder> TestApp::invoke(const std::string& command, const std::string& args_json,
                                                    const std::string& label) {
    auto responder = std::make_shared<RecordingResponder>();
    platform->send_ipc({label, command, args_json, responder});
    return responder;
}

}  // namespace norvu::test
