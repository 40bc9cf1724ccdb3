#include "platform/gtk/sni_tray.hpp"

#include "platform/gtk/gtk_internal.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace norvu::platform::gtk {
namespace {

constexpr const char* k_watcher = "org.kde.StatusNotifierWatcher";
constexpr const char* k_item_path = "/StatusNotifierItem";
constexpr int k_call_timeout_ms = 3000;

constexpr const char* k_item_xml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

std::string error_text(const GError* error) { return error ? error->message : "unknown D-Bus failure"; }

// ARGB32 in network byte order, as the item's pixmaps are specified.
GVariant* pixmaps(const std::optional<TrayImage>& image) {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a(iiay)"));
    if (image && image->width > 0 && image->height > 0 &&
        image->rgba.size() >= size_t{image->width} * image->height * 4) {
        std::string argb(size_t{image->width} * image->height * 4, '\0');
        for (size_t i = 0; i < argb.size(); i += 4) {
            argb[i] = static_cast<char>(image->rgba[i + 3]);
            argb[i + 1] = static_cast<char>(image->rgba[i]);
            argb[i + 2] = static_cast<char>(image->rgba[i + 1]);
            argb[i + 3] = static_cast<char>(image->rgba[i + 2]);
        }
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&all, "(ii@ay)", static_cast<gint32>(image->width), static_cast<gint32>(image->height),
                              bytes);
    }
    return g_variant_builder_end(&all);
}

GDBusNodeInfo* item_info() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(k_item_xml, nullptr);
    return info;
}

class SniIcon final : public TrayIcon {
public:
    static Result<std::shared_ptr<SniIcon>> create(const TraySettings& settings);
    ~SniIcon() override;
    const std::string& id() const override { return settings_.id; }

private:
    explicit SniIcon(TraySettings settings) : settings_(std::move(settings)) {}
    Result<void> publish();

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                          GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError**, gpointer self);
    static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer self);
    static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);

    TraySettings settings_;
    GRef<GDBusConnection> bus_;
    std::string name_;
    bool owns_name_ = false;
    guint registration_ = 0;
    guint watch_ = 0;
    std::string menu_path_;
    GRef<DbusmenuServer> menu_;
    GRef<DbusmenuMenuitem> root_;
    std::map<DbusmenuMenuitem*, std::string> item_ids_;
};

Result<std::shared_ptr<SniIcon>> SniIcon::create(const TraySettings& settings) {
    std::shared_ptr<SniIcon> icon(new SniIcon(settings));
    NORVU_TRY(icon->publish());
    return icon;
}

Result<void> SniIcon::publish() {
    g_autoptr(GError) error = nullptr;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus_) return fail("无法连接会话总线: " + error_text(error));

    static int counter = 0;
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    g_autoptr(GVariant) requested = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        k_call_timeout_ms, nullptr, &error);
    if (!requested) return fail("无法取得托盘图标的总线名称: " + error_text(error));
    guint32 answer = 0;
    g_variant_get(requested, "(u)", &answer);
    if (answer != 1) return fail("托盘图标的总线名称已被占用: " + name_);
    owns_name_ = true;

    // The menu first, so the item never points at a path that is not there.
    menu_path_ = "/MenuBar/" + std::to_string(counter);
    root_.reset(dbusmenu_menuitem_new());
    for (const auto& entry : settings_.menu) {
        GRef<DbusmenuMenuitem> owned(dbusmenu_menuitem_new());  // the root holds it too
        DbusmenuMenuitem* item = owned.get();
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), this);
        item_ids_[item] = entry.id;
        dbusmenu_menuitem_child_append(root_.get(), item);
    }
    menu_.reset(dbusmenu_server_new(menu_path_.c_str()));
    dbusmenu_server_set_root(menu_.get(), root_.get());

    static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {nullptr}};
    registration_ = g_dbus_connection_register_object(bus_.get(), k_item_path, item_info()->interfaces[0], &vtable,
                                                      this, nullptr, &error);
    if (registration_ == 0) return fail("无法发布托盘图标: " + error_text(error));

    // Many desktops have no tray host (a default GNOME has none), and one may
    // start or restart later: the item stays exported and registers with
    // every watcher that takes the name.
    watch_ = g_bus_watch_name_on_connection(bus_.get(), k_watcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                            nullptr, this, nullptr);
    return {};
}

// One registration with a watcher, tried again for a while when the
// watcher has taken its name but not yet exported its object (as
// status-notifier-watcher does at start). It needs nothing of the icon,
// which may be gone by the time an answer comes.
struct Registration {
    GRef<GDBusConnection> bus;
    std::string watcher;
    std::string item;
    int attempts = 0;
};

constexpr int k_registration_attempts = 50;
constexpr guint k_registration_retry_ms = 100;

void send_registration(Registration* registration) {
    g_dbus_connection_call(
        registration->bus.get(), registration->watcher.c_str(), "/StatusNotifierWatcher", k_watcher,
        "RegisterStatusNotifierItem", g_variant_new("(s)", registration->item.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
        k_call_timeout_ms, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Registration> registration(static_cast<Registration*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) registered = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (registered) return;
            bool not_ready = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
            if (not_ready && ++registration->attempts < k_registration_attempts) {
                g_timeout_add(
                    k_registration_retry_ms,
                    [](gpointer data) -> gboolean {
                        send_registration(static_cast<Registration*>(data));
                        return G_SOURCE_REMOVE;
                    },
                    registration.release());
                return;
            }
            std::string line = "[tray] 托盘服务拒绝了托盘图标: " + error_text(error) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        },
        registration);
}

void SniIcon::on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer self) {
    auto* icon = static_cast<SniIcon*>(self);
    send_registration(
        new Registration{GRef<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(bus))), owner, icon->name_});
}

SniIcon::~SniIcon() {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    for (const auto& entry : item_ids_) g_signal_handlers_disconnect_by_data(entry.first, this);
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
    menu_.reset();
    root_.reset();
    // Giving the name up is what tells the watcher the item is gone.
    if (owns_name_) {
        g_autoptr(GVariant) released = g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr, nullptr);
    }
}

void SniIcon::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
    auto* icon = static_cast<SniIcon*>(self);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    std::optional<TrayIconEvent> event;
    std::string name = method;
    // The desktop reports whole clicks: a press and its release.
    if (name == "Activate") event = TrayIconEvent{TrayIconEvent::Kind::click, MouseButton::left, MouseButtonState::up};
    if (name == "SecondaryActivate")
        event = TrayIconEvent{TrayIconEvent::Kind::click, MouseButton::middle, MouseButtonState::up};
    if (name == "ContextMenu")
        event = TrayIconEvent{TrayIconEvent::Kind::click, MouseButton::right, MouseButtonState::up};
    if (event && icon->settings_.on_icon_event) {
        TrayIconEvent press = *event;
        press.state = MouseButtonState::down;
        call_guarded("tray icon event", [&] {
            icon->settings_.on_icon_event(press);
            icon->settings_.on_icon_event(*event);
        });
    }
}

GVariant* SniIcon::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                               GError**, gpointer self) {
    auto* icon = static_cast<SniIcon*>(self);
    const auto& s = icon->settings_;
    std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(s.id.c_str());
    if (name == "Title") return g_variant_new_string(s.tooltip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmaps(s.image);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return pixmaps(std::nullopt);
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt), s.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(s.menu_on_left_click);
    if (name == "Menu") return g_variant_new_object_path(icon->menu_path_.c_str());
    return g_variant_new_string("");  // the icon names: the pixmap is the icon
}

void SniIcon::on_item_activated(DbusmenuMenuitem* item, guint, gpointer self) {
    auto* icon = static_cast<SniIcon*>(self);
    auto found = icon->item_ids_.find(item);
    if (found == icon->item_ids_.end() || !icon->settings_.on_menu_event) return;
    std::string id = found->second;  // the handler may remove this very icon
    auto handler = icon->settings_.on_menu_event;
    call_guarded("tray menu item", [&] { handler(id); });
}

class SniTrays final : public Trays {
public:
    Result<std::shared_ptr<TrayIcon>> create(const TraySettings& settings) override {
        auto icon = NORVU_TRY(SniIcon::create(settings));
        std::lock_guard<std::mutex> held(mutex_);
        icons_[settings.id] = icon;
        return std::shared_ptr<TrayIcon>(icon);
    }
    std::shared_ptr<TrayIcon> find(const std::string& id) override {
        std::lock_guard<std::mutex> held(mutex_);
        auto it = icons_.find(id);
        return it == icons_.end() ? nullptr : it->second;
    }
    std::shared_ptr<TrayIcon> remove(const std::string& id) override {
        std::lock_guard<std::mutex> held(mutex_);
        auto it = icons_.find(id);
        if (it == icons_.end()) return nullptr;
        auto taken = it->second;
        icons_.erase(it);
        return taken;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<TrayIcon>> icons_;
};

}  // namespace

std::unique_ptr<Trays> make_sni_trays() { return std::make_unique<SniTrays>(); }

Trays* GtkPlatform::trays() {
    std::call_once(trays_once_, [this] { trays_ = make_sni_trays(); });
    return trays_.get();
}

}  // namespace norvu::platform::gtk
