#include "platform/guard.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/platform.hpp"

namespace norvu::platform {

namespace {

std::string exception_text(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// A JSON string of `text`.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static constexpr char k_hex[] = "0123456789abcdef";
            out += "\\u00";
            out += k_hex[c >> 4];
            out += k_hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

template <class F>
void logged(const char* what, F&& call) {
    try {
        call();
    } catch (...) {
        std::fprintf(stderr, "[platform] %s: %s\n", what, exception_text(std::current_exception()).c_str());
    }
}

}  // namespace

void call_guarded(const char* what, const std::function<void()>& call) { logged(what, call); }

Handlers guard_handlers(Handlers handlers) {
    Handlers guarded;
    if (auto on_ipc = std::move(handlers.on_ipc)) {
        guarded.on_ipc = [on_ipc = std::move(on_ipc)](IpcRequest request) {
            auto responder = request.responder;
            std::string command = request.command;
            try {
                on_ipc(std::move(request));
            } catch (...) {
                // The responder answers once: a request answered before the
                // throw keeps its answer.
                if (responder)
                    responder->reject(
                        json_string("command `" + command + "` failed: " + exception_text(std::current_exception())));
            }
        };
    }
    if (auto on_setup = std::move(handlers.on_setup)) {
        guarded.on_setup = [on_setup = std::move(on_setup)]() -> Result<void> {
            try {
                return on_setup();
            } catch (...) {
                return fail("set-up failed: " + exception_text(std::current_exception()));
            }
        };
    }
    if (auto on_menu_event = std::move(handlers.on_menu_event)) {
        guarded.on_menu_event = [on_menu_event = std::move(on_menu_event)](const std::string& id) {
            logged("menu item", [&] { on_menu_event(id); });
        };
    }
    if (auto on_window_event = std::move(handlers.on_window_event)) {
        guarded.on_window_event = [on_window_event = std::move(on_window_event)](Window& window, WindowEvent& event) {
            logged("window event", [&] { on_window_event(window, event); });
        };
    }
    if (auto on_run_event = std::move(handlers.on_run_event)) {
        guarded.on_run_event = [on_run_event = std::move(on_run_event)](const RunEvent& event) {
            logged("run event", [&] { on_run_event(event); });
        };
    }
    // A predicate that throws streams nothing: the body comes whole.
    if (auto streams_bytes = std::move(handlers.streams_bytes)) {
        guarded.streams_bytes = [streams_bytes = std::move(streams_bytes)](const std::string& command,
                                                                           const std::string& name) {
            bool streams = false;
            logged("body road", [&] { streams = streams_bytes(command, name); });
            return streams;
        };
    }
    return guarded;
}

}  // namespace norvu::platform
