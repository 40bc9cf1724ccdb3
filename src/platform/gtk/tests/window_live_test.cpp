// Windows on a real WebKitGTK view: run under xvfb-run. A window held back
// until its page has loaded is shown only then, and a hide asked before that
// keeps it hidden.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/tests/live_platform.hpp"

namespace norvu::platform::gtk {
namespace {

// Tells the program while the document is still parsing, then once its load
// is over (a task after the load event, so the load's end has been told first).
constexpr const char* k_page = R"HTML(<!doctype html><meta charset="utf-8"><body><script>
const ipc = window.__NORVU_IPC__;
ipc.invoke('parsing');
addEventListener('load', () => setTimeout(() => ipc.invoke('loaded'), 0));
</script>)HTML";

// Whether GTK shows the toplevel titled `title`; main thread.
bool shown(const std::string& title) {
    GList* toplevels = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = toplevels; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        const char* own = gtk_window_get_title(window);
        if (own && title == own) found = gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
    }
    g_list_free(toplevels);
    return found;
}

struct Case {
    const char* label;
    bool show_after_load;
    bool hide_at_once;
    // What GTK shows while the page parses and once it has loaded, and what
    // is_visible said right after the window was built.
    bool shown_parsing;
    bool shown_loaded;
    bool said_visible;
};

TEST(GtkWindow, HeldBackUntilItsPageHasLoaded) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (xvfb-run)";
    const std::vector<Case> cases{
        {"held", true, false, false, true, true},
        {"hidden-before-load", true, true, false, false, false},
        {"at-once", false, false, true, true, true},
    };
    auto made = live_platform("norvu_gtk_window_tests", k_page);
    ASSERT_TRUE(made.has_value()) << made.error();
    Platform& platform = **made;

    std::map<std::string, std::map<std::string, bool>> seen;
    std::map<std::string, bool> said_visible;
    std::atomic<bool> finished{false};
    Handlers handlers;
    handlers.on_setup = [&]() -> Result<void> {
        for (const auto& c : cases) {
            WindowSettings settings;
            settings.label = c.label;
            settings.title = c.label;
            settings.route = "/convert-panel";
            settings.focused = false;
            settings.show_after_load = c.show_after_load;
            auto window = platform.create_window(settings);
            if (!window) return fail(window.error());
            if (c.hide_at_once) {
                if (auto hidden = (*window)->hide(); !hidden) return fail(hidden.error());
            }
            auto visible = (*window)->is_visible();
            if (!visible) return fail(visible.error());
            said_visible[c.label] = *visible;
        }
        return {};
    };
    handlers.on_ipc = [&](IpcRequest request) {
        seen[request.window_label][request.command] = shown(request.window_label);
        request.responder->resolve("null");
        std::size_t loaded = 0;
        for (const auto& [label, commands] : seen) loaded += commands.count("loaded");
        if (loaded == cases.size()) {
            finished = true;
            platform.request_exit(0);
        }
    };
    std::thread watchdog([&] {
        for (int waited = 0; waited < 600 && !finished; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        platform.request_exit(3);
    });
    int code = platform.run(std::move(handlers));
    watchdog.join();
    ASSERT_EQ(code, 0) << "a page did not finish loading";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(said_visible[c.label], c.said_visible);
        ASSERT_TRUE(seen[c.label].contains("parsing"));
        EXPECT_EQ(seen[c.label]["parsing"], c.shown_parsing);
        EXPECT_EQ(seen[c.label]["loaded"], c.shown_loaded);
    }
}

}  // namespace
}  // namespace norvu::platform::gtk
