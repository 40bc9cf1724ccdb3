// The script bridge of one window: the bootstrap with its secret token in
// the top frame, and the page's messages (commands and benchmark marks)
// handed to the application with a responder that answers them once.

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/bridge/bench_marks.hpp"
#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/bridge/main_thread_responder.hpp"

namespace norvu::platform::gtk {
namespace {

// This is the handler name the page posts to. The detail norvu in the signal name in
// connect_bridge has to match it.
constexpr const char* k_message_handler = "norvu";
constexpr const char* k_refused = "message refused";

void unref_reply(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }
void unref_context(JSCContext* context) { g_object_unref(context); }

// What an answer is sent through: the reply and its script context, both
// released on the main thread with the answer.
struct ReplyChannel {
    // Adopts one reference to each object, so the caller hands over references it has already
    // taken, as handle_script_message does.
    ReplyChannel(WebKitScriptMessageReply* adopted_reply, JSCContext* adopted_context,
                 const std::shared_ptr<MainDispatcher>& dispatcher)
        : reply(adopted_reply, dispatcher), context(adopted_context, dispatcher) {}
    MainThreadRef<WebKitScriptMessageReply, unref_reply> reply;
    MainThreadRef<JSCContext, unref_context> context;
};

// Answers within the handler itself, building the string in the script context of the message
// being answered.
void reply_now(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text) {
    g_autoptr(JSCValue) value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
    webkit_script_message_reply_return_value(reply, value);
}

}  // namespace

Result<void> WebWindow::connect_bridge() {
    WebKitUserContentManager* manager = content_manager_.get();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, k_message_handler, nullptr)) {
        return fail("cannot register the bridge's message handler");
    }
    // The handler receives this window as its user data.
    g_signal_connect(manager, "script-message-with-reply-received::norvu", G_CALLBACK(on_script_message), this);
    if (auto installed = install_bootstrap(); !installed) {
        return fail("cannot make the bridge token: " + installed.error());
    }
    return {};
}

void WebWindow::disconnect_bridge() {
    webkit_user_content_manager_unregister_script_message_handler(content_manager_.get(), k_message_handler);
}

Result<void> WebWindow::install_bootstrap() {
    // A failed token returns here, before any script is touched, so the old bootstrap and token_
    // both stay in place.
    auto token = NORVU_TRY(make_bridge_token());
    std::string source = bootstrap_source(token, label_);
    g_autoptr(WebKitUserScript)
        script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // All earlier user scripts are removed, so the only one injected is the bootstrap with the new
    // token, at document start and in the top frame only.
    webkit_user_content_manager_remove_all_scripts(content_manager_.get());
    webkit_user_content_manager_add_script(content_manager_.get(), script);
    token_ = std::move(token);
    // What was parked for the page that had the old token is nobody's now.
    parked_->clear();
    return {};
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
    static_cast<WebWindow*>(self)->handle_script_message(value, reply);
    // Returning TRUE marks the message as handled, whether its reply is sent at once or later.
    return TRUE;
}

void WebWindow::handle_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Only string messages go on to be parsed; anything else is refused at once.
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply, k_refused);
        return;
    }
    g_autofree gchar* raw = jsc_value_to_string(value);
    std::string_view text = raw ? std::string_view(raw) : std::string_view();
    // Parsing is given the current token_, and any message it rejects is refused with the same
    // text as a non-string one.
    std::optional<BridgeMessage> message = parse_bridge_message(text, token_);
    if (!message) {
        webkit_script_message_reply_return_error_message(reply, k_refused);
        return;
    }
    // A benchmark mark is printed to stderr only when NORVU_BENCH_MARKS is set. It is answered
    // with an ok null either way.
    if (auto* mark = std::get_if<MarkMessage>(&*message)) {
        if (std::getenv("NORVU_BENCH_MARKS")) std::fprintf(stderr, "%s\n", bench_mark_line(mark->name).c_str());
        reply_now(reply, value, ok_reply("null"));
        return;
    }
    auto& invoke = std::get<InvokeMessage>(*message);
    // The reply and its context get references of their own, because the answer can come after
    // this handler has returned.
    auto channel = std::make_shared<ReplyChannel>(webkit_script_message_reply_ref(reply),
                                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), dispatcher_);
    auto responder = std::make_shared<MainThreadResponder>(
        dispatcher_,
        [channel = std::move(channel)](std::string text, bool) {
            g_autoptr(JSCValue) answer = jsc_value_new_string(channel->context.get(), text.c_str());
            webkit_script_message_reply_return_value(channel->reply.get(), answer);
        },
        parked_);
    const Handlers& handlers = platform_->handlers();
    // Without an on_ipc handler, the command is rejected with a JSON string literal as its reason.
    if (!handlers.on_ipc) {
        responder->reject("\"no command handler\"");
        return;
    }
    // The command, its args and the responder are moved into the request. The application answers
    // through the responder.
    handlers.on_ipc(IpcRequest{label_, std::move(invoke.command), std::move(invoke.args_json), std::move(responder)});
}

}  // namespace norvu::platform::gtk
