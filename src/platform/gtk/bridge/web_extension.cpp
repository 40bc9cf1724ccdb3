// The module WebKit loads into the web process: takes the bridge's message
// handler away from every window but our page's top frame, and takes
// response bodies the program sends as sealed memfds and hands each, as a
// Uint8Array copied from its mapping, to the bridge of our own page. Only the
// top frame of an app://localhost document gets the function that takes
// them, and the bootstrap removes it from the window before any page script
// runs; a body is taken once, by the id only the bridge's own GET answer
// carries.

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <map>
#include <memory>

#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/bridge/mapped_bytes.hpp"

namespace norvu::platform::gtk {
namespace {

constexpr const char* k_app_origin = "app://localhost/";

// One page: the bodies waiting for its bridge, and the script context of
// its top frame's current document, held so that the same document always
// has the same context object to compare with.
struct Page {
    ~Page() { set_top(nullptr); }
    void set_top(JSCContext* context) {
        if (context) g_object_ref(context);
        if (top) g_object_unref(top);
        top = context;
    }
    MappedBodies bodies;
    JSCContext* top = nullptr;
};
std::map<guint64, std::unique_ptr<Page>> pages_;

bool is_app_uri(const char* uri) { return uri && std::strncmp(uri, k_app_origin, std::strlen(k_app_origin)) == 0; }

Page& page_of(guint64 page_id) {
    auto& page = pages_[page_id];
    if (!page) page = std::make_unique<Page>();
    return *page;
}

// The function the bridge calls with the id from its GET answer. The page
// it runs in is the one it was made for; it answers null outside the top
// frame of our own document.
JSCValue* take_mapped(const char* id, gpointer data) {
    JSCContext* context = jsc_context_get_current();
    auto found = pages_.find(static_cast<guint64>(GPOINTER_TO_SIZE(data)));
    if (!id || found == pages_.end() || found->second->top != context) return jsc_value_new_null(context);
    std::optional<Mapping> mapping = found->second->bodies.take(id);
    if (!mapping) return jsc_value_new_null(context);
    // Copied once into memory of the script engine's own: it keeps array
    // buffers in a cage of its own and refuses one over outside memory.
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, mapping->size);
    gsize length = 0;
    void* into = array ? jsc_value_typed_array_get_data(array, &length) : nullptr;
    if (into && length == mapping->size) std::memcpy(into, mapping->data, length);
    unmap(*mapping);
    if (!into || length != mapping->size) {
        if (array) g_object_unref(array);
        return jsc_value_new_null(context);
    }
    return array;
}

// Script message handlers are visible in every frame, and a message is
// delivered to the program (hundreds of MB of it, if a page likes) before
// anyone can look at it. So in a window that is not our page's top frame
// the handlers are taken away as its window object is made, before any of
// its scripts runs. The engine's `window.webkit` itself cannot be removed
// (a page's delete brings back an overwritten one), but the getter of its
// `messageHandlers` lives on the namespace's prototype, and goes.
void withdraw_message_handlers(WebKitFrame* frame, WebKitScriptWorld* world) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
    g_autoptr(JSCValue) space = jsc_value_object_get_property(global, "webkit");
    if (!jsc_value_is_object(space)) return;
    g_autoptr(JSCValue) prototype = jsc_value_object_get_property(space, "__proto__");
    if (jsc_value_is_object(prototype)) jsc_value_object_delete_property(prototype, "messageHandlers");
    g_autoptr(JSCValue) left = jsc_value_object_get_property(space, "messageHandlers");
    if (!jsc_value_is_undefined(left))
        g_warning("the message handlers stay visible in a frame of %s", webkit_frame_get_uri(frame));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    bool main_frame = webkit_frame_is_main_frame(frame);
    if (!main_frame || !is_app_uri(webkit_frame_get_uri(frame))) withdraw_message_handlers(frame, world);
    if (!main_frame) return;
    guint64 page_id = webkit_web_page_get_id(page);
    Page& state = page_of(page_id);
    // A new document: what waited for the last one's bridge is nobody's.
    state.bodies.clear();
    state.set_top(nullptr);
    if (!is_app_uri(webkit_frame_get_uri(frame))) return;
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    state.set_top(context);
    g_autoptr(JSCValue) take = jsc_value_new_function(context, k_mapped_take, G_CALLBACK(take_mapped),
                                                      GSIZE_TO_POINTER(static_cast<gsize>(page_id)), nullptr,
                                                      JSC_TYPE_VALUE, 1, G_TYPE_STRING);
    g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, k_mapped_take, JSC_VALUE_PROPERTY_CONFIGURABLE, take);
}

void reply(WebKitUserMessage* message, bool stored) {
    WebKitUserMessage* answer = webkit_user_message_new(k_mapped_message, g_variant_new_boolean(stored));
    webkit_user_message_send_reply(message, answer);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), k_mapped_message) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sh)")) || !fds ||
        !is_app_uri(webkit_web_page_get_uri(page))) {
        reply(message, false);
        return TRUE;
    }
    const char* id = nullptr;
    gint32 index = -1;
    g_variant_get(parameters, "(&sh)", &id, &index);
    UniqueFd fd(g_unix_fd_list_get(fds, index, nullptr));
    std::optional<Mapping> mapping = map_sealed(fd.get(), k_max_body_bytes);
    reply(message, mapping && page_of(webkit_web_page_get_id(page)).bodies.put(id, *mapping));
    return TRUE;
}

void on_page_destroyed(gpointer data, GObject*) { pages_.erase(static_cast<guint64>(GPOINTER_TO_SIZE(data))); }

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
    g_object_weak_ref(G_OBJECT(page), on_page_destroyed,
                      GSIZE_TO_POINTER(static_cast<gsize>(webkit_web_page_get_id(page))));
}

}  // namespace
}  // namespace norvu::platform::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    using namespace norvu::platform::gtk;
    auto* variant = const_cast<GVariant*>(data);
    if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING) ||
        g_strcmp0(g_variant_get_string(variant, nullptr), k_mapped_protocol) != 0)
        return;
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
