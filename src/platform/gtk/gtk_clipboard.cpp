// The clipboard connection of the GTK backend. The X11 CLIPBOARD is read on
// the main thread; between reads the connection listens to the selection's
// owner changes (XFixes), so while nothing was copied a read costs no round
// trip to the owner and no transfer of a possibly huge text. The owner
// window is asked of the X server too (one cheap request), so a copy by a
// new owner counts at once even when its notification comes late.

#include <atomic>
#include <memory>
#include <optional>

#include <gdk/gdkx.h>

#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {
namespace {

struct OwnerChanges {
    std::atomic<uint64_t> count{0};
};

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer data) {
    static_cast<std::shared_ptr<OwnerChanges>*>(data)->get()->count++;
}

void free_changes(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<OwnerChanges>*>(data); }

class GtkClipboardConnection final : public ClipboardConnection {
public:
    explicit GtkClipboardConnection(std::shared_ptr<MainDispatcher> dispatcher) : dispatcher_(std::move(dispatcher)) {
        clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        GdkDisplay* display = gdk_display_get_default();
        notified_ = display && gdk_display_supports_selection_notification(display);
        if (display && GDK_IS_X11_DISPLAY(display)) {
            xdisplay_ = GDK_DISPLAY_XDISPLAY(display);
            selection_ = gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD");
        }
        if (notified_) {
            handler_ = g_signal_connect_data(clipboard_, "owner-change", G_CALLBACK(on_owner_change),
                                             new std::shared_ptr<OwnerChanges>(changes_), free_changes,
                                             GConnectFlags(0));
        }
    }

    // g++ 12 at -O2 wrongly reports the std::function holding the small
    // lambda below as freeing a non-heap object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    ~GtkClipboardConnection() override {
        if (handler_ == 0) return;
        // The clipboard object belongs to the main thread; once the loop has
        // ended the handler stays with its own reference to the counter.
        GtkClipboard* clipboard = clipboard_;
        gulong handler = handler_;
        dispatcher_->post([clipboard, handler] { g_signal_handler_disconnect(clipboard, handler); });
    }
#pragma GCC diagnostic pop

    Result<std::string> read_text() override {
        auto read = dispatcher_->call([this]() -> Result<std::string> {
            uint64_t seen = changes_->count.load();
            ::Window owner = xdisplay_ ? XGetSelectionOwner(xdisplay_, selection_) : 0;
            if (notified_ && cached_ && seen == cached_at_ && owner == cached_owner_) return *cached_;
            // Taken before the read: a copy during the read counts as a change.
            gchar* raw = gtk_clipboard_wait_for_text(clipboard_);
            Result<std::string> text = raw ? Result<std::string>(std::string(raw))
                                           : fail("the clipboard holds no text");
            g_free(raw);
            cached_ = text;
            cached_at_ = seen;
            cached_owner_ = owner;
            return text;
        });
        if (!read) return fail("the event loop is not running");
        return std::move(*read);
    }

private:
    std::shared_ptr<MainDispatcher> dispatcher_;
    GtkClipboard* clipboard_ = nullptr;
    bool notified_ = false;
    gulong handler_ = 0;
    std::shared_ptr<OwnerChanges> changes_ = std::make_shared<OwnerChanges>();
    std::optional<Result<std::string>> cached_;
    uint64_t cached_at_ = 0;
    Display* xdisplay_ = nullptr;
    Atom selection_ = 0;
    ::Window cached_owner_ = 0;
};

}  // namespace

Result<std::unique_ptr<ClipboardConnection>> GtkPlatform::open_clipboard() {
    auto opened = dispatcher_->call([this]() -> Result<std::unique_ptr<ClipboardConnection>> {
        if (!gdk_display_get_default()) return fail("no display");
        return std::unique_ptr<ClipboardConnection>(std::make_unique<GtkClipboardConnection>(dispatcher_));
    });
    if (!opened) return fail("the event loop is not running");
    return std::move(*opened);
}

}  // namespace norvu::platform::gtk
