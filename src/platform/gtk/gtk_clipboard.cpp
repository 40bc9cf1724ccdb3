// The clipboard connection of the GTK backend. The X11 CLIPBOARD is read on
// the main thread; between reads the connection listens to the selection's
// owner changes (XFixes): each one wakes whoever listens (the watcher reads
// at once), and while nothing was copied a read is answered from memory,
// with no hop to the main thread, no round trip to the X server and no
// transfer of a possibly huge text.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/off_main.hpp"

namespace norvu::platform::gtk {
namespace {

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer data) {
    static_cast<std::shared_ptr<ClipboardNotices>*>(data)->get()->notice();
}

void free_notices(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ClipboardNotices>*>(data); }

constexpr auto k_read_bound = std::chrono::milliseconds(1000);

// The text GTK makes of a UTF8_STRING answer: of its parts between NUL
// bytes, the first that is valid UTF-8; none when no part is.
std::optional<std::string> utf8_string_text(std::string bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        if (g_utf8_validate(bytes.data() + at, static_cast<gssize>(end - at), nullptr)) {
            if (at == 0 && end == bytes.size()) return bytes;
            return bytes.substr(at, end - at);
        }
        at = end + 1;
    }
    return std::nullopt;
}

// One read: its widget and signal live on the main thread; the reader waits
// for `done` or for the owner to go quiet for k_read_bound.
struct PendingRead : std::enable_shared_from_this<PendingRead> {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    Result<std::string> result = fail("the clipboard holds no text");
    std::atomic<int64_t> last_sign{now_ms()};
    // When the read fails whatever the owner still sends.
    int64_t give_up_at = INT64_MAX;
    GtkWidget* widget = nullptr;
    // Where an answer is kept; null when nothing hears of changes.
    std::shared_ptr<ClipboardNotices> notices;
    uint64_t seen = 0;
    bool tried_plain_string = false;
    // Main thread: our own transfer of the UTF-8 text, its parts so far.
    bool own_transfer = false;
    bool incremental = false;
    std::vector<std::string> parts;
    std::size_t received = 0;
    std::shared_ptr<MainDispatcher> dispatcher;

    static int64_t now_ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Main thread.
    void start() {
        widget = gtk_invisible_new();
        gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK);
        gtk_widget_realize(widget);
        g_signal_connect_data(widget, "selection-received", G_CALLBACK(on_received),
                              new std::shared_ptr<PendingRead>(shared_from_this()), drop_ref, GConnectFlags(0));
        // Every part of an answer sent in increments is a property change.
        g_signal_connect_data(widget, "property-notify-event", G_CALLBACK(on_property),
                              new std::shared_ptr<PendingRead>(shared_from_this()), drop_ref, GConnectFlags(0));
        g_signal_connect_data(widget, "selection-notify-event", G_CALLBACK(on_notify),
                              new std::shared_ptr<PendingRead>(shared_from_this()), drop_ref, GConnectFlags(0));
        // The UTF-8 text is taken part by part here, never as one block GTK
        // would hand over only to be copied whole on this thread.
        last_sign = now_ms();
        own_transfer = true;
        gdk_selection_convert(gtk_widget_get_window(widget), GDK_SELECTION_CLIPBOARD, utf8_string(), GDK_CURRENT_TIME);
    }

    static GdkAtom utf8_string() { return gdk_atom_intern_static_string("UTF8_STRING"); }
    static GdkAtom selection_property() { return gdk_atom_intern_static_string("GDK_SELECTION"); }

    // Main thread: one part of our own transfer is in the property; false
    // when it held no text.
    bool take_part() {
        guchar* bytes = nullptr;
        GdkAtom type = GDK_NONE;
        gint format = 0;
        gint length = gdk_selection_property_get(gtk_widget_get_window(widget), &bytes, &type, &format);
        if (type == gdk_atom_intern_static_string("INCR")) {
            g_free(bytes);
            incremental = true;
            // Deleting the property asks for the first part.
            gdk_property_delete(gtk_widget_get_window(widget), selection_property());
            return true;
        }
        bool text = type == utf8_string() && format == 8 && length >= 0;
        if (text) received += static_cast<std::size_t>(length);
        if (text && received > k_clipboard_text_bound) {
            g_free(bytes);
            past_bound();
            return true;
        }
        if (text && length > 0) parts.emplace_back(reinterpret_cast<const char*>(bytes), length);
        g_free(bytes);
        // Read: deleting it tells the owner so, and asks for the next part.
        gdk_property_delete(gtk_widget_get_window(widget), selection_property());
        if (!text) return false;
        if (incremental && length > 0) return true;
        // The whole answer is in: joined and checked on the background thread.
        own_transfer = false;
        run_off_main([self = shared_from_this(), parts = std::move(parts)]() mutable {
            std::size_t size = 0;
            for (const auto& part : parts) size += part.size();
            std::string whole;
            whole.reserve(size);
            for (auto& part : parts) {
                whole.append(part);
                std::string().swap(part);
            }
            self->converted(utf8_string_text(std::move(whole)));
        });
        return true;
    }

    // Main thread: the text is longer than the program takes. The rest is
    // never asked for (the widget goes, and with it the transfer), and the
    // refusal is kept as the answer until the next copy, so the same text is
    // not taken again.
    void past_bound() {
        own_transfer = false;
        run_off_main([gone = std::move(parts)] {});
        Result<std::string> refused = fail(k_text_past_bound);
        if (notices) notices->keep(seen, refused);
        finish(std::move(refused));
    }

    static gboolean on_notify(GtkWidget*, GdkEventSelection* event, gpointer data) {
        auto& self = *static_cast<std::shared_ptr<PendingRead>*>(data);
        if (!self->own_transfer) return FALSE;
        self->last_sign = now_ms();
        if (self->done_already()) return TRUE;
        if (event->property == GDK_NONE || !self->take_part()) {
            self->own_transfer = false;
            self->tried_plain_string = true;
            self->ask(GDK_TARGET_STRING);
        }
        return TRUE;
    }

    void ask(GdkAtom target) {
        last_sign = now_ms();
        if (!gtk_selection_convert(widget, GDK_SELECTION_CLIPBOARD, target, GDK_CURRENT_TIME)) {
            finish(fail("the clipboard could not be asked"));
        }
    }

    static void drop_ref(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PendingRead>*>(data); }

    static gboolean on_property(GtkWidget*, GdkEventProperty* event, gpointer data) {
        auto& self = *static_cast<std::shared_ptr<PendingRead>*>(data);
        self->last_sign = now_ms();
        if (!self->own_transfer || !self->incremental || event->state != GDK_PROPERTY_NEW_VALUE ||
            event->atom != selection_property())
            return FALSE;
        if (self->done_already()) return TRUE;
        if (!self->take_part()) {
            self->own_transfer = false;
            self->finish(fail("the clipboard holds no text"));
        }
        return TRUE;
    }

    static void on_received(GtkWidget*, GtkSelectionData* data, guint, gpointer raw) {
        auto& self = *static_cast<std::shared_ptr<PendingRead>*>(raw);
        if (self->done_already()) return;
        if (gtk_selection_data_get_length(data) >= 0 &&
            gtk_selection_data_get_data_type(data) == gdk_atom_intern_static_string("UTF8_STRING")) {
            // An answer may be tens of MB: only the copy is made here; it is
            // checked and kept on the background thread.
            gint length = 0;
            const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
            self->last_sign = now_ms();
            run_off_main([self, copy = std::string(reinterpret_cast<const char*>(bytes), length)]() mutable {
                self->converted(utf8_string_text(std::move(copy)));
            });
            return;
        }
        guchar* text = gtk_selection_data_get_length(data) >= 0 ? gtk_selection_data_get_text(data) : nullptr;
        if (!text && !self->tried_plain_string) {
            self->tried_plain_string = true;
            self->ask(GDK_TARGET_STRING);
            return;
        }
        Result<std::string> read = text ? Result<std::string>(std::string(reinterpret_cast<char*>(text)))
                                        : fail("the clipboard holds no text");
        g_free(text);
        // Only an answer is kept: a read that ran out of time says nothing
        // of what the clipboard holds.
        if (self->notices) self->notices->keep(self->seen, read);
        self->finish(std::move(read));
    }

    // The background thread: the text of a UTF8_STRING answer, or none when
    // it held none (then the plain string is asked for, as GTK's own
    // conversion failing would have it).
    void converted(std::optional<std::string> text) {
        if (!text) {
            dispatcher->post([self = shared_from_this()] {
                if (self->done_already()) return;
                if (self->tried_plain_string) return self->finish(fail("the clipboard holds no text"));
                self->tried_plain_string = true;
                self->ask(GDK_TARGET_STRING);
            });
            return;
        }
        Result<std::string> read(std::move(*text));
        if (notices) notices->keep(seen, read);
        {
            std::lock_guard<std::mutex> held(mutex);
            if (done) return;
            done = true;
            result = std::move(read);
        }
        changed.notify_all();
        dispatcher->post([self = shared_from_this()] { self->drop_widget(); });
    }

    bool done_already() {
        std::lock_guard<std::mutex> held(mutex);
        return done;
    }

    // Main thread: the answer (or the refusal) is in; the widget goes.
    void finish(Result<std::string> read) {
        // The widget's signals may hold the last references to this read.
        auto keep = shared_from_this();
        {
            std::lock_guard<std::mutex> held(mutex);
            if (done) return;
            done = true;
            result = std::move(read);
        }
        changed.notify_all();
        drop_widget();
    }

    void drop_widget() {
        if (!widget) return;
        GtkWidget* gone = widget;
        widget = nullptr;
        gtk_selection_remove_all(gone);
        gtk_widget_destroy(gone);
    }

    bool quiet_too_long() const { return now_ms() - last_sign.load() > k_read_bound.count(); }
    bool past_whole_bound() const { return now_ms() > give_up_at; }

    Result<std::string> take() {
        std::lock_guard<std::mutex> held(mutex);
        return result;
    }

    // Another thread: waits, and gives up once the owner is quiet too long.
    Result<std::string> wait_until_done(const std::shared_ptr<MainDispatcher>& dispatcher) {
        std::unique_lock<std::mutex> held(mutex);
        while (!done) {
            changed.wait_for(held, std::chrono::milliseconds(50));
            if (!done && past_whole_bound()) {
                held.unlock();
                dispatcher->post([self = shared_from_this()] {
                    self->finish(fail("the clipboard owner did not finish its answer in time"));
                });
                return fail("the clipboard owner did not finish its answer in time");
            }
            if (!done && quiet_too_long()) {
                held.unlock();
                dispatcher->post([self = shared_from_this()] {
                    self->finish(fail("the clipboard owner did not answer within 1 s"));
                });
                return fail("the clipboard owner did not answer within 1 s");
            }
        }
        return result;
    }

    // The main thread itself asked: its loop runs until the answer or the bound.
    Result<std::string> run_loop_until_done() {
        while (!done_already()) {
            if (quiet_too_long()) {
                finish(fail("the clipboard owner did not answer within 1 s"));
                break;
            }
            // Wakes the loop so the bound is looked at even when nothing else happens.
            g_timeout_add(
                50, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
            g_main_context_iteration(nullptr, TRUE);
        }
        return take();
    }
};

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

    // Each read asks the owner through a widget of its own, so a read the
    // owner never answers holds up no later one (GTK lets one conversion
    // per widget be pending, for about half a minute), and each has its own
    // bound: no answer for k_read_bound, counting from the request and from
    // each part of a long answer, is a failed read; so is a text that runs
    // past k_clipboard_text_bound, taken no further.
    Result<std::string> read_text() override {
        if (notified_) {
            if (auto same = notices_->unchanged()) return std::move(*same);
        }
        auto read = std::make_shared<PendingRead>();
        read->dispatcher = dispatcher_;
        if (whole_read_bound_) read->give_up_at = PendingRead::now_ms() + whole_read_bound_->count();
        auto begun = dispatcher_->call([this, read]() -> std::optional<Result<std::string>> {
            // Taken before the read: a copy during the read counts as a change.
            read->seen = notices_->count();
            if (notified_) read->notices = notices_;
            read->start();
            return std::nullopt;
        });
        if (!begun) return fail("the event loop is not running");
        if (*begun) return std::move(**begun);
        if (dispatcher_->is_main_thread()) return read->run_loop_until_done();
        return read->wait_until_done(dispatcher_);
    }

    bool on_change(std::function<void()> wake) override {
        if (!notified_) return false;
        notices_->listen(std::move(wake));
        return true;
    }

    bool answers_from_memory() override { return notified_ && notices_->fresh(); }

    void bound_whole_reads(std::chrono::milliseconds bound) override { whole_read_bound_ = bound; }

private:
    std::optional<std::chrono::milliseconds> whole_read_bound_;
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
