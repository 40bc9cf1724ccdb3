// Showing and hiding the main panel, and asking its page to parse a link.

#include <chrono>
#include <system_error>
#include <thread>

#include "app/commands/bodies.hpp"
#include "app/commands/panel.hpp"
#include "windows/main_panel.hpp"
#include "core/events.hpp"
#include "platform/process.hpp"

namespace norvu::app::commands {

using windows::k_convert_panel;
using windows::show_convert_panel;

// The payload is the JSON text "null", sent to every page.
void emit_auto_parse_link(App& app) { core::emit_to_all(app, "auto-parse-link", "null"); }

// Runs on a detached thread, so it takes an AppHandle by value rather than an App& that belongs to
// the caller's frame.
void emit_auto_parse_link_later(AppHandle app, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    emit_auto_parse_link(*app);
}

namespace bodies {

void open_convert_panel(App& app, const json& args, const Reply& reply) {
    bool auto_parse_link = optional_flag(args, "autoParseLink");
    // This is read before show_convert_panel, which may create the window, so it tells whether the
    // page already existed.
    bool existed = app.platform().get_window(k_convert_panel) != nullptr;
    show_convert_panel(app);
    if (auto_parse_link) {
        if (existed) {
            emit_auto_parse_link(app);
        } else {
            // A panel built just now still has to load its page and listen.
            try {
                // std::thread throws std::system_error when no thread can be started, and then the
                // event is emitted at once instead.
                std::thread later(emit_auto_parse_link_later, app.handle(), k_auto_parse_link_delay);
                platform::name_thread(later, "auto-parse-link");
                later.detach();
            } catch (const std::system_error&) {
                emit_auto_parse_link(app);
            }
        }
    }
    reply.ok(nullptr);
}

void hide_convert_panel(App& app, const json&, const Reply& reply) {
    auto panel = app.platform().get_window(k_convert_panel);
    // A panel that was never built counts as already hidden.
    if (!panel) return reply.ok(nullptr);
    if (auto hidden = panel->hide(); !hidden) return reply.err(hidden.error());
    reply.ok(nullptr);
}

}  // namespace bodies
}  // namespace norvu::app::commands
