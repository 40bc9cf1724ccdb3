// The clipboard connection of the GTK backend. The X11 CLIPBOARD is read on
// the main thread; between reads the connection listens to the selection's
// owner changes (XFixes): each one wakes whoever listens (the watcher reads
// at once), and while nothing was copied a read is answered from memory,
// with no hop to the main thread, no round trip to the X server and no
// transfer of a possibly huge text.

#include <functional>
#include <memory>

#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {
namespace {

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer data) {
    static_cast<std::shared_ptr<ClipboardNotices>*>(data)->get()->notice();
}

void free_notices(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ClipboardNotices>*>(data); }

class GtkClipboardConnection final : public ClipboardConnection {
public:
    explicit GtkClipboardConnection(std::shared_ptr<MainDispatcher> dispatcher) : dispatcher_(std::move(dispatcher)) {
        clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        GdkDisplay* display = gdk_display_get_default();
        notified_ = display && gdk_display_supports_selection_notification(display);
        if (notified_) {
            handler_ = g_signal_connect_data(clipboard_, "owner-change", G_CALLBACK(on_owner_change),
                                             new std::shared_ptr<ClipboardNotices>(notices_), free_notices,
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
        // ended the handler stays with its own reference to the notices.
        notices_->listen(nullptr);
        GtkClipboard* clipboard = clipboard_;
        gulong handler = handler_;
        dispatcher_->post([clipboard, handler] { g_signal_handler_disconnect(clipboard, handler); });
    }
#pragma GCC diagnostic pop

    Result<std::string> read_text() override {
        if (notified_) {
            if (auto same = notices_->unchanged()) return std::move(*same);
        }
        auto read = dispatcher_->call([this]() -> Result<std::string> {
            // Taken before the read: a copy during the read counts as a change.
            uint64_t seen = notices_->count();
            gchar* raw = gtk_clipboard_wait_for_text(clipboard_);
            Result<std::string> text = raw ? Result<std::string>(std::string(raw))
                                           : fail("the clipboard holds no text");
            g_free(raw);
            if (notified_) notices_->keep(seen, text);
            return text;
        });
        if (!read) return fail("the event loop is not running");
        return std::move(*read);
    }

    bool on_change(std::function<void()> wake) override {
        if (!notified_) return false;
        notices_->listen(std::move(wake));
        return true;
    }

private:
    std::shared_ptr<MainDispatcher> dispatcher_;
    GtkClipboard* clipboard_ = nullptr;
    bool notified_ = false;
    gulong handler_ = 0;
    std::shared_ptr<ClipboardNotices> notices_ = std::make_shared<ClipboardNotices>();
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
