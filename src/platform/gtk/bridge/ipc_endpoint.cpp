// The binary road of the bridge: app://localhost/__norvu_ipc__ takes an
// invoke whose byte argument is the POST body, so a document of tens of MB
// crosses as bytes instead of a JSON array of numbers; a GET is an invoke
// whose result comes back as the raw response body (a downloaded file). Both
// pass the same checks. Refusals answer with a non-200 status the bootstrap
// turns into a rejection; everything that got through answers 200 with the
// usual {"ok":..} reply, or with the bytes as application/octet-stream. A
// command that takes its bytes as they arrive is dispatched once the head is
// read, and gets the body read by read.

#include <memory>
#include <vector>

#include "platform/gtk/bridge/body_input_stream.hpp"
#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/bridge/main_thread_responder.hpp"
#include "platform/gtk/bridge/mapped_bytes.hpp"
#include "platform/gtk/bridge/mapped_reply.hpp"

namespace norvu::platform::gtk {
namespace {

constexpr const char* k_refused = "message refused";
// Large enough that a 50 MB body takes a dozen reads, small enough that no
// single read holds the main loop up.
constexpr std::size_t k_read_chunk = 4u * 1024u * 1024u;

void finish(WebKitURISchemeRequest* request, guint status, std::string text) {
    finish_with_body(request, status, "text/plain", std::move(text));
}

void unref_request(WebKitURISchemeRequest* request) { g_object_unref(request); }

// Answers on the request itself, held until the answer is given and then
// released on the main thread. A GET asked for bytes and may get them as
// they are.
std::shared_ptr<MainThreadResponder> endpoint_responder(const std::shared_ptr<MainDispatcher>& dispatcher,
                                                        WebKitURISchemeRequest* request, bool bytes) {
    using Request = MainThreadRef<WebKitURISchemeRequest, unref_request>;
    auto held = std::make_shared<Request>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), dispatcher);
    return std::make_shared<MainThreadResponder>(
        dispatcher,
        [held](std::string body, bool raw) {
            finish_with_body(held->get(), 200, raw ? k_bytes_type : "application/json", std::move(body));
        },
        bytes,
        [held](std::shared_ptr<BodyStream> body, std::int64_t length) {
            finish_with_stream(held->get(), std::move(body), length);
        });
}

// One body being read, read by read on the main loop.
struct BodyRead {
    GRef<WebKitURISchemeRequest> request;
    GRef<GInputStream> stream;
    BodyBuffer bytes;
    std::function<void(WebKitURISchemeRequest*, std::vector<uint8_t>)> done;
};

void read_more(std::unique_ptr<BodyRead> read);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (got < 0) {
        g_error_free(error);
        return finish(read->request.get(), 400, k_refused);
    }
    if (got == 0) return read->done(read->request.get(), read->bytes.take());
    if (!read->bytes.commit(static_cast<std::size_t>(got)))
        return finish(read->request.get(), 413, "message too large");
    read_more(std::move(read));
}

void read_more(std::unique_ptr<BodyRead> read) {
    std::span<uint8_t> room = read->bytes.room(k_read_chunk);
    GInputStream* stream = read->stream.get();
    g_input_stream_read_async(stream, room.data(), room.size(), G_PRIORITY_DEFAULT, nullptr, on_read, read.release());
}

// One body handed on read by read as it arrives, to a request dispatched
// before it: the same room is used for every read.
struct StreamRead {
    GRef<WebKitURISchemeRequest> request;
    GRef<GInputStream> stream;
    std::shared_ptr<BodyStream> body;
    std::vector<uint8_t> room = std::vector<uint8_t>(k_read_chunk);
    std::size_t total = 0;
};

void stream_more(std::unique_ptr<StreamRead> read);
void on_room(GObject*, GAsyncResult*, gpointer data);

void on_stream_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<StreamRead> read(static_cast<StreamRead*>(data));
    GError* error = nullptr;
    gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (got < 0) {
        g_error_free(error);
        return read->body->fail(k_refused);
    }
    if (got == 0) return read->body->finish();
    read->total += static_cast<std::size_t>(got);
    if (read->total > k_max_body_bytes) return read->body->fail("message too large");
    read->body->append(
        std::string_view(reinterpret_cast<const char*>(read->room.data()), static_cast<std::size_t>(got)));
    if (read->body->has_room()) return stream_more(std::move(read));
    // Its reader writes slower than the page sends: read on once it has
    // caught up, back on the main loop, which never waits for it.
    auto body = read->body;
    GTask* resume = g_task_new(nullptr, nullptr, on_room, read.release());
    body->when_room([resume] {
        g_task_return_boolean(resume, TRUE);
        g_object_unref(resume);
    });
}

void on_room(GObject*, GAsyncResult*, gpointer data) {
    stream_more(std::unique_ptr<StreamRead>(static_cast<StreamRead*>(data)));
}

void stream_more(std::unique_ptr<StreamRead> read) {
    GInputStream* stream = read->stream.get();
    void* room = read->room.data();
    std::size_t size = read->room.size();
    g_input_stream_read_async(stream, room, size, G_PRIORITY_DEFAULT, nullptr, on_stream_read, read.release());
}

std::int64_t declared_length(SoupMessageHeaders* headers) {
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return -1;
    return static_cast<std::int64_t>(soup_message_headers_get_content_length(headers));
}

}  // namespace

// A GET whose bridge can take a body from memory: bytes go to the page as a
// sealed memfd, the answer names them; JSON replies go as they always do.
std::shared_ptr<MainThreadResponder> WebWindow::mapped_responder(WebKitURISchemeRequest* request) {
    using Request = MainThreadRef<WebKitURISchemeRequest, unref_request>;
    auto held = std::make_shared<Request>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), dispatcher_);
    return std::make_shared<MainThreadResponder>(
        dispatcher_,
        [held, window = weak_from_this()](std::string body, bool raw) {
            auto self = window.lock();
            if (!raw || body.empty() || !self) {
                return finish_with_body(held->get(), 200, raw ? k_bytes_type : "application/json", std::move(body));
            }
            answer_mapped_bytes(self, held->get(), std::move(body));
        },
        true,
        [held, window = weak_from_this(), dispatcher = dispatcher_](std::shared_ptr<BodyStream> body,
                                                                    std::int64_t length) {
            auto self = window.lock();
            if (!self) return finish_with_stream(held->get(), std::move(body), length);
            answer_mapped_stream(self, dispatcher, held->get(), std::move(body), length);
        });
}

void GtkPlatform::serve_ipc_post(WebKitURISchemeRequest* request) {
    // The window is the one whose view made the request, never one named in it.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    for (const auto& window : windows_) {
        if (view && window->alive() && window->web_view() == view) return window->serve_ipc_post(request);
    }
    finish(request, 403, k_refused);
}

void WebWindow::serve_ipc_post(WebKitURISchemeRequest* request) {
    if (serve_parked(request)) return;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    bool get = g_strcmp0(method, "GET") == 0;
    if (!get && g_strcmp0(method, "POST") != 0) return finish(request, 405, k_refused);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return finish(request, 403, k_refused);
    // Only this window's own page holds the token. A frame of another
    // origin gets here with its own Origin header; our page sends none.
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin && g_strcmp0(origin, "app://localhost") != 0) return finish(request, 403, k_refused);
    const char* sent_token = soup_message_headers_get_one(headers, k_token_header);
    const char* encoded_head = soup_message_headers_get_one(headers, k_request_header);
    if (get) {
        std::optional<InvokeMessage> invoke = parse_bytes_request_head(sent_token, encoded_head, token_);
        if (!invoke) return finish(request, 403, k_refused);
        const Handlers& handlers = platform_->handlers();
        bool mapped = g_strcmp0(soup_message_headers_get_one(headers, k_mapped_header), "1") == 0;
        auto responder = mapped ? mapped_responder(request) : endpoint_responder(dispatcher_, request, true);
        if (!handlers.on_ipc) return responder->reject("\"no command handler\"");
        handlers.on_ipc(
            IpcRequest{label_, std::move(invoke->command), std::move(invoke->args_json), std::move(responder)});
        return;
    }
    std::optional<BinaryInvokeHead> head = parse_binary_head(sent_token, encoded_head, token_);
    if (!head) return finish(request, 403, k_refused);
    std::int64_t declared = declared_length(headers);
    if (declared > static_cast<std::int64_t>(k_max_body_bytes)) return finish(request, 413, "message too large");

    const Handlers& handlers = platform_->handlers();
    if (handlers.on_ipc && handlers.streams_bytes && handlers.streams_bytes(head->command, head->bytes_name)) {
        // Dispatched now; the body follows into the request as it is read.
        auto read = std::make_unique<StreamRead>();
        read->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
        read->body = std::make_shared<BodyStream>();
        IpcRequest ipc{label_, head->command, head->args_json, endpoint_responder(dispatcher_, request, false)};
        ipc.binary = std::make_shared<IpcBinaryArgument>(IpcBinaryArgument{head->bytes_name, {}, read->body});
        handlers.on_ipc(std::move(ipc));
        read->stream.reset(webkit_uri_scheme_request_get_http_body(request));
        if (!read->stream) return read->body->finish();  // an empty body
        return stream_more(std::move(read));
    }

    auto read = std::make_unique<BodyRead>();
    if (!read->bytes.expect(declared)) return finish(request, 413, "message too large");
    read->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    read->done = [window = weak_from_this(), head = std::move(*head)](WebKitURISchemeRequest* request,
                                                                      std::vector<uint8_t> bytes) {
        auto self = window.lock();
        if (!self || !self->alive()) return finish(request, 410, "the window is closed");
        const Handlers& handlers = self->platform_->handlers();
        auto responder = endpoint_responder(self->dispatcher_, request, false);
        if (!handlers.on_ipc) return responder->reject("\"no command handler\"");
        IpcRequest ipc{self->label_, head.command, head.args_json, std::move(responder)};
        ipc.binary = std::make_shared<IpcBinaryArgument>(IpcBinaryArgument{head.bytes_name, std::move(bytes)});
        handlers.on_ipc(std::move(ipc));
    };
    read->stream.reset(webkit_uri_scheme_request_get_http_body(request));
    if (!read->stream) return read->done(request, {});  // an empty body
    read_more(std::move(read));
}

}  // namespace norvu::platform::gtk
