// The tray icon on a real session bus with Debian's status-notifier-watcher:
// run under dbus-run-session. Skips itself without a bus or the watcher.

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/sni_tray.hpp"

extern char** environ;

namespace norvu::platform::gtk {
namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

// The desktop's side: a connection of its own, asynchronous calls, so the
// item (served on this thread's main context) can answer.
struct Desktop {
    Desktop() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address) return;
        bus = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~Desktop() {
        if (bus) g_object_unref(bus);
    }
    GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* args) {
        struct Pending {
            GVariant* reply = nullptr;
            bool done = false;
        } pending;
        g_dbus_connection_call(
            bus, name, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                p->done = true;
            },
            &pending);
        wait_until([&] { return pending.done; });
        return pending.reply;
    }
    GVariant* property(const char* name, const char* path, const char* interface, const char* property) {
        GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, property));
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }
    std::vector<std::string> registered_items() {
        std::vector<std::string> items;
        GVariant* value = property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
        if (!value) return items;
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const char* item = nullptr;
        while (g_variant_iter_next(&iter, "&s", &item)) items.emplace_back(item);
        g_variant_unref(value);
        return items;
    }
    bool watcher_present() {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }
    GDBusConnection* bus = nullptr;
};

TrayImage checker() {
    TrayImage image{32, 32, std::vector<uint8_t>(32 * 32 * 4)};
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 0x11;      // R
        image.rgba[i + 1] = 0x22;  // G
        image.rgba[i + 2] = 0x33;  // B
        image.rgba[i + 3] = 0xff;  // A
    }
    return image;
}

struct Recorded {
    std::vector<std::string> items;
    std::vector<TrayIconEvent> events;
};

TraySettings settings(Recorded& recorded) {
    TraySettings s;
    s.id = "main-tray";
    s.tooltip = "NV畅格";
    s.image = checker();
    s.menu = {{"tray-show", "打开主面板", true}, {"tray-quit", "退出", true}};
    s.menu_on_left_click = false;
    s.on_menu_event = [&recorded](const std::string& id) { recorded.items.push_back(id); };
    s.on_icon_event = [&recorded](const TrayIconEvent& event) { recorded.events.push_back(event); };
    return s;
}

class SniTray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !desktop.bus) GTEST_SKIP() << "no session bus";
    }
    void start_watcher() {
        char program[] = "status-notifier-watcher";
        char* argv[] = {program, nullptr};
        if (posix_spawnp(&watcher, program, nullptr, nullptr, argv, environ) != 0)
            GTEST_SKIP() << "no status-notifier-watcher";
        ASSERT_TRUE(wait_until([&] { return desktop.watcher_present(); })) << "the watcher never took its name";
    }
    void stop_watcher() {
        if (watcher > 0) {
            kill(watcher, SIGTERM);
            waitpid(watcher, nullptr, 0);
            watcher = 0;
            wait_until([&] { return !desktop.watcher_present(); });
        }
    }
    void TearDown() override { stop_watcher(); }
    Desktop desktop;
    pid_t watcher = 0;
};

TEST_F(SniTray, WithoutAWatcherTheItemIsExportedAndRegistersWhenOneStartsAndAgainAfterARestart) {
    if (desktop.watcher_present()) GTEST_SKIP() << "a watcher is already on this bus";
    Recorded recorded;
    auto trays = make_sni_trays();
    auto created = trays->create(settings(recorded));
    ASSERT_TRUE(created) << created.error();
    EXPECT_NE(trays->find("main-tray"), nullptr);

    start_watcher();
    ASSERT_TRUE(wait_until([&] { return desktop.registered_items().size() == 1; })) << "registered once a watcher came";
    stop_watcher();
    start_watcher();
    EXPECT_TRUE(wait_until([&] { return desktop.registered_items().size() == 1; }))
        << "registered again after a restart";
}

TEST_F(SniTray, PublishedActivatedMenuChosenAndRemoved) {
    start_watcher();
    Recorded recorded;
    auto trays = make_sni_trays();
    auto created = trays->create(settings(recorded));
    ASSERT_TRUE(created) << created.error();
    ASSERT_TRUE(wait_until([&] { return desktop.registered_items().size() == 1; }));
    std::string item = desktop.registered_items().front();
    std::string name = item.substr(0, item.find('/'));

    GVariant* tooltip = desktop.property(name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    const char* title = nullptr;
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "NV畅格");
    g_variant_unref(tooltip);

    GVariant* pixmap = desktop.property(name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                        "IconPixmap");
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmap), 1u);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmap, 0, "(ii@ay)", &width, &height, &bytes);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    gsize size = 0;
    auto* argb = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    ASSERT_EQ(size, 32u * 32u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{0xff, 0x11, 0x22, 0x33}));
    g_variant_unref(bytes);
    g_variant_unref(pixmap);

    GVariant* activated = desktop.call(name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                       g_variant_new("(ii)", 10, 10));
    ASSERT_NE(activated, nullptr);
    g_variant_unref(activated);
    ASSERT_EQ(recorded.events.size(), 2u);
    EXPECT_EQ(recorded.events[1].button, MouseButton::left);
    EXPECT_EQ(recorded.events[1].state, MouseButtonState::up);

    // The menu as a tray host reads it, then a click on its second item.
    GVariant* menu_path = desktop.property(name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Menu");
    ASSERT_NE(menu_path, nullptr);
    std::string path = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);
    const char* no_properties[] = {nullptr};
    GVariant* layout = desktop.call(name.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii^as)", 0, -1, no_properties));
    ASSERT_NE(layout, nullptr);
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    std::vector<std::pair<gint32, std::string>> items;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
        gint32 id = 0;
        GVariant* properties = nullptr;
        GVariant* grandchildren = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
        const char* label = "";
        g_variant_lookup(properties, "label", "&s", &label);
        items.emplace_back(id, label);
    }
    g_variant_unref(layout);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].second, "打开主面板");
    EXPECT_EQ(items[1].second, "退出");
    GVariant* clicked = desktop.call(name.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
                                     g_variant_new("(isvu)", items[1].first, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(clicked, nullptr);
    g_variant_unref(clicked);
    ASSERT_TRUE(wait_until([&] { return !recorded.items.empty(); }));
    EXPECT_EQ(recorded.items, std::vector<std::string>{"tray-quit"});

    // Released: the watcher forgets it.
    trays->remove("main-tray");
    created->reset();
    EXPECT_TRUE(wait_until([&] { return desktop.registered_items().empty(); }));
}

}  // namespace
}  // namespace norvu::platform::gtk
