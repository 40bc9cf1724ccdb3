/*
 * Wraps a shared BodyStream in a private GInputStream subclass, so WebKit can read a scheme answer
 * while its body is still arriving. A blocking read waits on a promise until the BodyStream
 * answers. An asynchronous read hands its GTask to the BodyStream callback, which may run at once
 * or later on another thread. Cancelling the load's cancellable takes back the waiting read
 * through cancel_read, and finalize abandons the body. finish_with_stream builds the stream and
 * answers the request with it as a 200 byte answer.
 */
#include "platform/gtk/bridge/body_input_stream.hpp"

#include <future>
#include <new>

#include "platform/gtk/bridge/bridge_protocol.hpp"

namespace norvu::platform::gtk {
namespace {

// GObject allocates this struct without running C++ constructors, so `body` is built by placement
// new in init and destroyed by hand in finalize.
struct NorvuBodyInputStream {
    GInputStream parent_instance;
    std::shared_ptr<BodyStream> body;
    // The cancellable whose cancelling gives a waiting read back (WebKit
    // passes the same one to every read of a load).
    GCancellable* watched;
};

struct NorvuBodyInputStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(NorvuBodyInputStream, norvu_body_input_stream, G_TYPE_INPUT_STREAM)

NorvuBodyInputStream* self_of(gpointer stream) { return reinterpret_cast<NorvuBodyInputStream*>(stream); }

// cancel_read hands back the waiting read's callback, if there is one; calling it with a failure
// completes that read.
void on_cancelled(GCancellable*, gpointer data) {
    // The task checks its cancellable, so any outcome reads as cancelled.
    if (auto done = self_of(data)->body->cancel_read()) done(norvu::fail("cancelled"));
}

void watch(NorvuBodyInputStream* self, GCancellable* cancellable) {
    // Connects once per distinct cancellable, so later reads of the same load add no handlers; the
    // reference taken keeps the stream alive while the handler stays connected.
    if (!cancellable || self->watched == cancellable) return;
    self->watched = cancellable;
    g_cancellable_connect(cancellable, G_CALLBACK(on_cancelled), g_object_ref(self), g_object_unref);
}

// Blocks the calling thread until the body answers; the promise is captured by reference, which
// holds because get() waits for the callback to run.
gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    std::promise<BodyStream::ReadResult> promise;
    auto result = promise.get_future();
    self_of(stream)->body->read({static_cast<std::uint8_t*>(buffer), count},
                                [&promise](BodyStream::ReadResult got) { promise.set_value(std::move(got)); });
    auto got = result.get();
    if (got) return static_cast<gssize>(*got);
    // Any failure of the body becomes G_IO_ERROR_FAILED with the body's message.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, got.error().c_str());
    return -1;
}

void read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(stream, cancellable, callback, data);
    g_task_set_priority(task, priority);
    // An already cancelled read ends here with a cancelled error and never reaches the body.
    if (g_task_return_error_if_cancelled(task)) return g_object_unref(task);
    auto* self = self_of(stream);
    watch(self, cancellable);
    // Answered here or, once bytes come, from the transfer's thread: a task
    // hands its answer to the main loop either way.
    self->body->read({static_cast<std::uint8_t*>(buffer), count}, [task](BodyStream::ReadResult got) {
        if (got) {
            g_task_return_int(task, static_cast<gssize>(*got));
        } else {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", got.error().c_str());
        }
        // Drops the reference from g_task_new, which the callback owns until it has returned a
        // result.
        g_object_unref(task);
    });
}

gssize read_finish(GInputStream*, GAsyncResult* result, GError** error) {
    // Gives -1 with the error set on failure or cancellation, otherwise the byte count.
    return g_task_propagate_int(G_TASK(result), error);
}

void finalize(GObject* object) {
    auto* self = self_of(object);
    // The load is over: whatever still comes has no reader.
    self->body->abandon();
    // Pairs with the placement new in init; the parent's finalize must come after, since it frees
    // the memory.
    self->body.~shared_ptr();
    G_OBJECT_CLASS(norvu_body_input_stream_parent_class)->finalize(object);
}

void norvu_body_input_stream_init(NorvuBodyInputStream* self) {
    new (&self->body) std::shared_ptr<BodyStream>();
    self->watched = nullptr;
}

void norvu_body_input_stream_class_init(NorvuBodyInputStreamClass* type) {
    G_OBJECT_CLASS(type)->finalize = finalize;
    GInputStreamClass* stream = G_INPUT_STREAM_CLASS(type);
    stream->read_fn = read_fn;
    stream->read_async = read_async;
    stream->read_finish = read_finish;
}

}  // namespace

GInputStream* body_input_stream_new(std::shared_ptr<BodyStream> body) {
    auto* stream = self_of(g_object_new(norvu_body_input_stream_get_type(), nullptr));
    // Replaces the empty pointer built in init.
    stream->body = std::move(body);
    return G_INPUT_STREAM(stream);
}

void finish_with_stream(WebKitURISchemeRequest* request, std::shared_ptr<BodyStream> body, std::int64_t length) {
    g_autoptr(GInputStream) stream = body_input_stream_new(std::move(body));
    // A length of -1 leaves the size unannounced.
    g_autoptr(WebKitURISchemeResponse) answer = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(answer, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(answer, k_bytes_type);
    // The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", k_bytes_type);
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(k_app_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    // The request takes its own reference to the response; g_autoptr then drops ours.
    webkit_uri_scheme_request_finish_with_response(request, answer);
}

}  // namespace norvu::platform::gtk
