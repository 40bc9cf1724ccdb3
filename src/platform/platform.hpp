#pragma once

// The platform layer: everything the application needs from the desktop
// (windows with web views, the event loop, menus, dialogs, monitors, the
// clipboard...). Application code sees only these interfaces; the gtk backend
// implements them on GTK/WebKitGTK, the headless backend in memory for tests.
//
// Threading contract: every operation of Platform and Window may be called
// from any thread. The backend carries window, menu and dialog work over to
// the main thread and the caller waits for its result; on the main thread the
// work runs directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.hpp"
#include "platform/body_stream.hpp"
#include "platform/clipboard.hpp"
#include "platform/files.hpp"
#include "platform/guard.hpp"
#include "platform/hotkeys.hpp"
#include "platform/http.hpp"
#include "platform/keychain.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"

namespace norvu::platform {

struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// One display. Bounds and work area are physical pixels in the virtual
// screen; the work area leaves out panels and docks.
struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    PhysicalPosition work_position;
    PhysicalSize work_size;
    double scale_factor = 1.0;
};

// Settings a window is built with. `route` is the page's hash route: the web
// view loads app://localhost/index.html#<route>.
struct WindowSettings {
    std::string label;
    std::string route;
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalPosition> position;  // ignored when `center`
    bool center = false;
    bool resizable = true;
    bool transparent = false;  // window and web view, where the screen is composited
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;  // and the pager
    // A small helper window (utility type): window managers keep it out of
    // task lists and window switching.
    bool utility = false;
    bool shadow = true;
    bool visible = true;
    bool focused = true;
    // Mapped only once its page has loaded (a show or focus asked before
    // that waits for it). The first draw of a web view waits, up to half a
    // second, for the page's first frame, and the page's files are served on
    // the thread that waits.
    bool show_after_load = false;
    // Label of an existing window whose web process the new view shares.
    std::optional<std::string> related_to;
};

enum class EditAction { undo, redo, cut, copy, paste, select_all };

// A JSON text whose string values may be tens of MB, with those strings
// held apart as they are: a road that carries long strings on its own never
// escapes them into JSON only to read them back. The text is parts[0],
// strings[0] as a JSON string, parts[1], ... parts[n]; `parts` has one more
// element than `strings`.
struct JsonWithStrings {
    std::vector<std::string> parts;
    std::vector<std::string> strings;
};

// The whole JSON text; invalid UTF-8 in a string becomes U+FFFD.
std::string joined_json(const JsonWithStrings& value);
// One string as a JSON string literal, invalid UTF-8 as U+FFFD.
std::string json_string_literal(const std::string& text);

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;  // make key and bring to the front
    // The same for a launch the desktop started: `startup_id` is the
    // launch's DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN, whose time the
    // window manager weighs against the user's latest input. Empty, or
    // without a time, it is set_focus.
    virtual Result<void> set_focus_for_launch(const std::string& startup_id) {
        (void)startup_id;
        return set_focus();
    }
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> toggle_maximize() = 0;
    virtual Result<void> toggle_fullscreen() = 0;
    // A close request, as the system's close button gives one: it goes through
    // the window-event handler, which may cancel it.
    virtual Result<void> request_close() = 0;
    // Closes the window for good (no close request).
    virtual Result<void> destroy() = 0;

    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<void> set_size(LogicalSize size) = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<std::optional<Monitor>> current_monitor() = 0;

    virtual Result<void> edit(EditAction action) = 0;

    // Starts moving the window with the pointer, as a title-bar drag does
    // (for pages that draw their own title bar).
    virtual Result<void> start_dragging() { return fail("not supported on this platform"); }

    // Delivers a named event with a JSON payload to the page's listeners.
    // The payload is taken, not copied: it may be tens of MB.
    virtual Result<void> emit(const std::string& event, std::string payload_json) = 0;
    // The same with a payload whose long strings are held apart; a window
    // that can carry them on their own hands them over unescaped.
    virtual Result<void> emit_with_strings(const std::string& event, JsonWithStrings payload) {
        return emit(event, joined_json(payload));
    }
};

// A command request from a page, as the bridge hands it over. `window_label`
// is the window whose view received the message, never a label the message
// claimed. `args_json` is a JSON object.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(const std::string& json) = 0;
    virtual void reject(const std::string& json) = 0;
    // A result whose long strings are held apart (see JsonWithStrings).
    virtual void resolve_with_strings(JsonWithStrings value) { resolve(joined_json(value)); }
    // Whether the request came on a road that carries a result as raw bytes
    // (the page asked for bytes); only then may resolve_bytes be called.
    virtual bool takes_bytes() const { return false; }
    virtual void resolve_bytes(std::string bytes) { (void)bytes; }
    // Raw bytes that are still arriving (only where takes_bytes), handed on
    // as they come; `length` is their count when known in advance, else -1.
    // An error that cuts the body short fails the answer, never a short
    // success. False: this road cannot, the caller answers once all is here.
    virtual bool resolve_stream(std::shared_ptr<BodyStream> body, std::int64_t length) {
        (void)body;
        (void)length;
        return false;
    }
};

// A byte array the page sent as raw bytes beside the JSON arguments: the
// value of argument `name`, which `args_json` then does not hold. Whoever
// reads the request's arguments may move `bytes` out rather than copy them.
struct IpcBinaryArgument {
    std::string name;
    std::vector<uint8_t> bytes;
    // Instead of `bytes`, for a request whose handler takes them as they
    // arrive (Handlers::streams_bytes): the body still coming in, dispatched
    // as soon as the request's head is read. A cut or refused body fails it.
    std::shared_ptr<BodyStream> stream = nullptr;
};

struct IpcRequest {
    std::string window_label;
    std::string command;
    std::string args_json;
    std::shared_ptr<Responder> responder;
    // Origin of the calling page. The bridge only answers the top frame's own
    // page (its bootstrap token), so a backend leaves the default.
    std::string origin = "app://localhost";
    // Set when one argument came as bytes (large documents do).
    std::shared_ptr<IpcBinaryArgument> binary = nullptr;
};

enum class RunEventKind { ready, reopen, exit_requested, exit };

struct RunEvent {
    RunEventKind kind;
    bool has_visible_windows = false;  // reopen only
};

enum class WindowEventKind { close_requested, destroyed, focused, unfocused, moved, resized };

struct WindowEvent {
    WindowEventKind kind;
    // Set by a close-requested handler to keep the window open.
    bool prevent_close = false;
    // moved: the new outer position, as outer_position answers it. A backend
    // reports a run of moves at most once a frame, with the latest place.
    PhysicalPosition position{};
};

// Menus: a menu bar is a list of submenus; an item is either predefined (its
// action is the system's) or the application's own, reported by id.
enum class PredefinedItem {
    about,
    hide,
    hide_others,
    show_all,
    quit,
    close_window,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    fullscreen,
    minimize,
    zoom,
    bring_all_to_front,
};

struct AboutMetadata {
    std::string name;
    std::string version;        // the bundle's version
    std::string short_version;  // shown in parentheses after it
    std::string credits;
    std::vector<uint8_t> icon_rgba;  // icon_size x icon_size, RGBA
    uint32_t icon_size = 0;
};

struct MenuItem {
    enum class Kind { predefined, custom, separator } kind = Kind::separator;
    PredefinedItem predefined = PredefinedItem::about;
    std::string text;
    std::string id;  // custom items
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

struct MenuBar {
    std::vector<Submenu> submenus;
    std::optional<AboutMetadata> about;
};

enum class AlertStyle { informational, warning, critical };

struct Alert {
    std::string title;
    std::string message;
    AlertStyle style = AlertStyle::informational;
};

struct Handlers {
    std::function<void(const std::string& item_id)> on_menu_event;
    // Runs once when the loop has started, before `ready` reaches on_run_event.
    // An error is fatal.
    std::function<Result<void>()> on_setup;
    std::function<void(IpcRequest)> on_ipc;
    // Whether a request of `command` whose argument `name` comes as bytes
    // takes them as they arrive (IpcBinaryArgument::stream) rather than whole.
    std::function<bool(const std::string& command, const std::string& name)> streams_bytes;
    std::function<void(Window&, WindowEvent&)> on_window_event;
    std::function<void(const RunEvent&)> on_run_event;
};

// The handlers as a backend calls them from its event loop: an exception
// never leaves them. A request whose handler throws is refused with a text
// that names the command and the failure; a failing set-up is an error; any
// other handler's exception is logged and the loop goes on.
Handlers guard_handlers(Handlers handlers);

struct PlatformOptions {
    // Test builds only: let a WebDriver session control the web views.
    bool automation = false;
    std::string application_name;
    std::string application_version;
    // Identity used for the app id, data folders and the bus name.
    std::string bundle_identifier;
};

// Serves the page assets for app://localhost/<path>.
struct AssetResponse {
    std::string mime_type;
    std::string body;
    int status = 200;
};
using AssetHandler = std::function<AssetResponse(const std::string& path)>;

// Hands `task` to `post` and waits until it has run, or until the queue has
// dropped it unrun (a loop that has ended), so a waiter is never left blocked.
void post_and_wait(const std::function<void(std::function<void()>)>& post, const std::function<void()>& task);

// What an HTTP client is made with: the URL patterns it may reach, and the
// file that keeps its cookies between runs (empty: in memory only).
struct HttpClientOptions {
    std::vector<std::string> scope_patterns;
    std::string cookie_jar;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The system keychain under `service` (the desktop's Secret Service; the
    // headless backend keeps one in memory).
    virtual std::shared_ptr<Keychain> keychain(const std::string& service) = 0;
    // An HTTP client held to the scope; fails when a pattern is unreadable.
    virtual Result<std::shared_ptr<HttpClient>> http_client(const HttpClientOptions& options) = 0;

    // Start at login for this program, as the desktop keeps it (an XDG
    // autostart entry; the headless backend keeps a flag).
    virtual std::shared_ptr<Autostart> autostart(const AutostartOptions& options) = 0;
    // The user's Downloads folder: named, not created.
    virtual Result<std::string> download_folder() = 0;

    // Runs the event loop on the calling thread (the main thread) until an exit
    // request; returns the exit code.
    virtual int run(Handlers handlers) = 0;
    // Asks the loop to exit with `code`; false when the request cannot be
    // delivered (the loop is not running).
    virtual bool request_exit(int code) = 0;

    virtual bool is_main_thread() const = 0;
    // Queues `task` on the main thread and returns at once.
    virtual void post_to_main(std::function<void()> task) = 0;
    // Runs `task` on the main thread and waits for it; directly when called
    // on the main thread.
    void run_on_main_thread(const std::function<void()>& task);

    virtual void set_asset_handler(AssetHandler handler) = 0;

    virtual Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings) = 0;
    virtual std::shared_ptr<Window> get_window(const std::string& label) = 0;
    virtual std::vector<std::shared_ptr<Window>> windows() = 0;

    virtual Result<void> set_menu_bar(const MenuBar& menu) = 0;
    // Modal; returns when the user has dismissed it.
    virtual void show_alert(const Alert& alert) = 0;

    virtual std::vector<Monitor> monitors() = 0;
    virtual Result<PhysicalPosition> cursor_position() = 0;
    // Text on the clipboard; none when it holds no text.
    virtual Result<std::optional<std::string>> read_clipboard_text() = 0;

    // Optional facilities: nullptr where this backend has none.
    virtual FolderPicker* folder_picker() { return nullptr; }
    virtual FileManager* file_manager() { return nullptr; }
    virtual Hotkeys* hotkeys() { return nullptr; }
    virtual Trays* trays() { return nullptr; }

    // A clipboard connection of its own for the caller. The default reads
    // through read_clipboard_text; a backend with a real connection opens one.
    virtual Result<std::unique_ptr<ClipboardConnection>> open_clipboard();
    // The main monitor; the default takes the first one.
    virtual std::optional<Monitor> primary_monitor();
};

}  // namespace norvu::platform
