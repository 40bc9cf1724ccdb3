// Settings, share hosts, clipboard queries and start at login.

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/services/autostart_service.hpp"
#include "core/log.hpp"
#include "app/commands/bodies.hpp"
#include "app/services/task_queue.hpp"
#include "core/json_reader.hpp"
#include "app/main_tray.hpp"
#include "clipboard/share_hosts.hpp"
#include "clipboard/states.hpp"
#include "core/settings.hpp"
#include "clipboard/watcher.hpp"

namespace norvu::app::commands::bodies {

using core::read_string_list;
namespace {

// The longest a page's paste waits for the clipboard's owner.
constexpr auto k_paste_bound = std::chrono::seconds(5);

using core::log_line;

std::shared_ptr<services::AutostartService> autostart(App& app) {
    return app.service_as<services::AutostartService>("autostart");
}

}  // namespace

void set_app_settings(App& app, const json& args, const Reply& reply) {
    auto settings = read_app_settings(args.at("settings"));
    if (!settings) return reply.err(settings.error());  // the dispatcher has read it already

    // The tray first: a failed creation leaves the stored flags as they were.
    if (settings->minimize_to_tray) {
        if (!find_main_tray(app)) {
            if (auto created = create_main_tray(app); !created) {
                log_line("[tray] 创建托盘图标失败: " + created.error());
                return reply.err(created.error());
            }
        }
    } else {
        remove_main_tray(app);
    }

    auto held = app.state<core::AppSettingsState>().cell->lock();
    if (held.poisoned()) return reply.err("设置状态锁定失败");
    *held = *settings;
    reply.ok(nullptr);
}

void set_ai_share_hosts(App& app, const json& args, const Reply& reply) {
    auto hosts = read_string_list(args.at("hosts"));
    if (!hosts) return reply.err(hosts.error());
    if (hosts->empty()) return reply.ok(nullptr);
    auto held = app.state<clipboard::ShareHostsState>().cell->lock();
    if (held.poisoned()) return reply.err("分享域名状态锁定失败");
    clipboard::normalize_share_hosts(*hosts);
    *held = std::move(*hosts);
    reply.ok(nullptr);
}

// A paste waits for the clipboard's owner, which may send a long text or
// never finish: on a worker, so the window's loop is neither held nor run
// again inside this request, and for no longer than k_paste_bound.
void read_clipboard_text(App& app, const json&, const Reply& reply) {
    static services::TaskQueue worker(1);
    // A connection of its own, apart from the watcher's.
    auto opened = app.platform().open_clipboard();
    if (!opened) return reply.ok(nullptr);
    std::shared_ptr<platform::ClipboardConnection> clipboard = std::move(*opened);
    clipboard->bound_whole_reads(k_paste_bound);
    worker.post(reply, [clipboard, reply] {
        auto text = clipboard->read_text();
        if (!text) return reply.ok(nullptr);
        reply.ok(*text);
    });
}

// The item may be tens of MB: it is copied on a worker and answered with
// its text held apart, unescaped, so the window goes on answering while the page waits.
void get_latest_clipboard(App& app, const json&, const Reply& reply) {
    static services::TaskQueue worker(1);
    worker.post(reply, [app = app.handle(), reply] {
        std::optional<clipboard::ClipboardPayload> latest;
        {
            auto held = app->state<clipboard::ClipboardState>().cell->lock();
            if (!held.poisoned()) latest = *held;
        }
        if (!latest) return reply.ok(nullptr);
        reply.ok_with_strings(clipboard::clipboard_payload_json(std::move(*latest)));
    });
}

void is_autostart_enabled(App& app, const json&, const Reply& reply) {
    auto service = autostart(app);
    if (!service) return reply.err("start at login is not set up");
    auto enabled = service->entry().is_enabled();
    if (!enabled) return reply.err(enabled.error());
    reply.ok(*enabled);
}

void set_autostart_enabled(App& app, const json& args, const Reply& reply) {
    auto service = autostart(app);
    if (!service) return reply.err("start at login is not set up");
    auto done = args.at("enabled").get<bool>() ? service->entry().enable() : service->entry().disable();
    if (!done) return reply.err(done.error());
    reply.ok(nullptr);
}

}  // namespace norvu::app::commands::bodies
