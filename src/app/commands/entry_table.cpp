// The one table of a page's requests: a new command or operation is one row.

#include "app/commands/bodies.hpp"
#include "app/commands/byte_arguments.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/services/operation.hpp"
#include "core/json_reader.hpp"

namespace norvu::app::commands {
namespace {

using nlohmann::json;
namespace svc = services;

// checked turns a core reader, which returns a parsed value, into a check that keeps only success
// or failure. NORVU_TRY returns the reader's error early, and on success the parsed value is
// dropped. Every argument check in the table therefore has the same Result<void>(const json&)
// type, whatever the reader yields.
template <class Reader>
std::function<Result<void>(const json&)> checked(Reader reader) {
    // The reader is captured by value, so each check owns its own copy and stays usable after
    // checked returns.
    return [reader](const json& value) -> Result<void> {
        // A failing reader's error is what the check returns, so the page sees the reader's own
        // error text.
        NORVU_TRY(reader(value));
        return {};
    };
}

// A required argument: the second field false marks it as not optional.
ArgSpec required(const char* key, std::function<Result<void>(const json&)> check) {
    return {key, false, std::move(check)};
}
// The same spec as required, with the second field true, so the argument may be left out.
ArgSpec optional(const char* key, std::function<Result<void>(const json&)> check) {
    return {key, true, std::move(check)};
}
// Bytes that may be written while they still arrive.
ArgSpec streamed(const char* key, std::function<Result<void>(const json&)> check) {
    // Not optional, like required, with a fourth field set to true that marks the argument as
    // streamed.
    return {key, false, std::move(check), true};
}

// One shared check per argument kind, built once during static initialization and copied into each
// ArgSpec that names it.
const auto k_bool = checked(core::read_bool);
const auto k_string = checked(core::read_string);
const auto k_i32 = checked(core::read_i32);
const auto k_strings = checked(core::read_string_list);
const auto k_u64 = checked(core::read_u64);
// A binary value is an array the request scan already read and checked.
const auto k_bytes = [](const json& value) -> Result<void> {
    // A binary value passes without a second read. Any other value, such as a plain JSON array,
    // must still satisfy core::read_bytes.
    if (value.is_binary()) return {};
    return checked(core::read_bytes)(value);
};
// Settings and shortcut bindings use the command layer's own readers, wrapped the same way as the
// core ones.
const auto k_app_settings = checked(read_app_settings);
const auto k_bindings = checked(read_shortcut_bindings);

// A command's body sees the app, its arguments and the reply.
template <void (*F)(App&, const json&, const Reply&)>
void command(Call& call) {
    // One instantiation per body function, so every command row holds a plain function of one
    // signature whatever its body takes.
    F(call.app, call.args, call.reply);
}
// One that needs the request itself: the calling window, bytes still arriving.
template <void (*F)(App&, const platform::IpcRequest&, const json&, const Reply&)>
void request_command(Call& call) {
    // This dereferences call.request, so it belongs only on rows whose calls carry the request.
    F(call.app, *call.request, call.args, call.reply);
}

// A command row is open to any page, and its arguments are listed so that they can be checked
// against their specs.
Entry cmd(const char* name, std::vector<ArgSpec> args, Body body) {
    // Access::any_page is what separates a command from an operation, which is gated by the access
    // table.
    return {name, Access::any_page, std::move(args), body};
}
// An operation row is gated by Access::access_table and has an empty argument list, so its body
// reads its own arguments.
Entry op(const char* name, Body body) { return {name, Access::access_table, {}, body}; }

}  // namespace

// The table is a function-local static, built on the first call with C++'s thread-safe static
// initialization and returned by reference, so every caller shares one vector for the life of the
// program.
const std::vector<Entry>& entry_table() {
    using namespace bodies;
    // The page's commands come first, then the operations grouped by service, with
    // http.fetch_save_body the one cmd row among them. save_downloaded_file is the only row that
    // uses request_command, because its bytes may still be arriving on the request's stream.
    static const std::vector<Entry> table = {
        cmd("open_path", {required("path", k_string)}, command<open_path>),
        cmd("reveal_path", {required("path", k_string)}, command<reveal_path>),
        cmd("install_update", {}, command<install_update>),
        cmd("get_app_version", {}, command<get_app_version>),
        cmd("set_app_settings", {required("settings", k_app_settings)}, command<set_app_settings>),
        cmd("set_ai_share_hosts", {required("hosts", k_strings)}, command<set_ai_share_hosts>),
        cmd("open_convert_panel", {optional("autoParseLink", k_bool)}, command<open_convert_panel>),
        cmd("hide_convert_panel", {}, command<hide_convert_panel>),
        cmd("get_pending_update", {}, command<get_pending_update>),
        cmd("read_clipboard_text", {}, command<read_clipboard_text>),
        cmd("select_download_dir", {optional("currentDir", k_string)}, command<select_download_dir>),
        cmd("get_latest_clipboard", {}, command<get_latest_clipboard>),
        cmd("save_downloaded_file",
            {required("fileName", k_string), streamed("bytes", k_bytes), optional("downloadDir", k_string)},
            request_command<save_downloaded_file>),
        cmd("is_autostart_enabled", {}, command<is_autostart_enabled>),
        cmd("set_autostart_enabled", {required("enabled", k_bool)}, command<set_autostart_enabled>),
        cmd("apply_convert_shortcuts", {required("bindings", k_bindings)}, command<apply_convert_shortcuts>),
        cmd("get_default_download_dir", {}, command<get_default_download_dir>),
        cmd("set_float_notify_expanded", {required("expanded", k_bool), optional("preservePosition", k_bool)},
            command<set_float_notify_expanded>),
        cmd("restore_float_notify_position", {required("x", k_i32), required("y", k_i32)},
            command<restore_float_notify_position>),

        op("app.name", svc::app_operations::name),
        op("app.version", svc::app_operations::version),
        op("app.identifier", svc::app_operations::identifier),
        op("app.framework_version", svc::app_operations::framework_version),
        op("app.supports_multiple_windows", svc::app_operations::supports_multiple_windows),
        op("event.emit", svc::event_operations::emit),
        op("event.emit_to", svc::event_operations::emit_to),
        op("event.listen", svc::event_operations::listen),
        op("event.unlisten", svc::event_operations::listen),
        op("http.fetch", svc::http_operations::fetch),
        op("http.fetch_send", svc::http_operations::send),
        op("http.fetch_read_body", svc::http_operations::read_body),
        op("http.fetch_cancel", svc::http_operations::cancel),
        op("http.fetch_cancel_body", svc::http_operations::cancel_body),
        // An operation open like save_downloaded_file, whose save it is: only
        // the window that fetched a body can name it, so no access table is
        // needed, and its arguments are read before its body as a command's are.
        cmd("http.fetch_save_body",
            {required("fileName", k_string), required("rid", k_u64), optional("downloadDir", k_string)},
            svc::http_operations::save_body),
        op("path.resolve_directory", svc::path_operations::resolve_directory),
        op("path.resolve", svc::path_operations::resolve),
        op("path.normalize", svc::path_operations::normalize),
        op("path.join", svc::path_operations::join),
        op("path.dirname", svc::path_operations::dirname),
        op("path.extname", svc::path_operations::extname),
        op("path.basename", svc::path_operations::basename),
        op("path.is_absolute", svc::path_operations::is_absolute),
        op("shell.open", svc::shell_operations::open),
        op("store.load", svc::store_operations::load),
        op("store.get_store", svc::store_operations::get_store),
        op("store.set", svc::store_operations::set),
        op("store.get", svc::store_operations::get),
        op("store.has", svc::store_operations::has),
        op("store.delete", svc::store_operations::remove),
        op("store.clear", svc::store_operations::clear),
        op("store.reset", svc::store_operations::clear),
        op("store.keys", svc::store_operations::keys),
        op("store.values", svc::store_operations::values),
        op("store.entries", svc::store_operations::entries),
        op("store.length", svc::store_operations::length),
        op("store.reload", svc::store_operations::reload),
        op("store.save", svc::store_operations::save),
        op("window.list", svc::window_operations::list),
        op("window.scale_factor", svc::window_operations::scale_factor),
        op("window.outer_position", svc::window_operations::outer_position),
        op("window.inner_size", svc::window_operations::inner_size),
        op("window.outer_size", svc::window_operations::outer_size),
        op("window.is_minimized", svc::window_operations::is_minimized),
        op("window.is_visible", svc::window_operations::is_visible),
        op("window.current_monitor", svc::window_operations::current_monitor),
        op("window.primary_monitor", svc::window_operations::primary_monitor),
        op("window.available_monitors", svc::window_operations::available_monitors),
        op("window.monitor_from_point", svc::window_operations::monitor_from_point),
        op("window.cursor_position", svc::window_operations::cursor_position),
        op("window.title_bar_toggle_maximize", svc::window_operations::toggle_maximize),
        op("window.close", svc::window_operations::close),
        op("window.create", svc::window_operations::create),
        op("window.hide", svc::window_operations::hide),
        op("window.minimize", svc::window_operations::minimize),
        op("window.set_position", svc::window_operations::set_position),
        op("window.set_size", svc::window_operations::set_size),
        op("window.show", svc::window_operations::show),
        op("window.start_dragging", svc::window_operations::start_dragging),
        op("window.toggle_maximize", svc::window_operations::toggle_maximize),
    };
    // A reference to the static, never a copy; rows cannot change after the first call.
    return table;
}

}  // namespace norvu::app::commands
