#include "platform/gtk/mapped_reply.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <utility>

#include "platform/gtk/body_input_stream.hpp"
#include "platform/gtk/bridge_protocol.hpp"
#include "platform/gtk/mapped_bytes.hpp"
#include "platform/process.hpp"

namespace norvu::platform::gtk {
namespace {

using Request = GRef<WebKitURISchemeRequest>;
void unref_request(WebKitURISchemeRequest* request) { g_object_unref(request); }
using HeldRequest = MainThreadRef<WebKitURISchemeRequest, unref_request>;

// What comes back once the page holds the body: its id, or none.
using Sent = std::function<void(std::optional<std::string> id)>;

struct PendingSend {
    std::string id;
    Sent done;
};

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingSend> pending(static_cast<PendingSend*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(WebKitUserMessage)
        answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    GVariant* stored = answer ? webkit_user_message_get_parameters(answer) : nullptr;
    bool taken = stored && g_variant_is_of_type(stored, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(stored);
    pending->done(taken ? std::optional<std::string>(std::move(pending->id)) : std::nullopt);
}

void send_to_page(WebKitWebView* view, OwnedFd fd, Sent done) {
    auto id = make_body_id();
    if (!view || !id) return done(std::nullopt);
    g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
    gint index = g_unix_fd_list_append(fds, fd.get(), nullptr);  // duplicates it
    if (index < 0) return done(std::nullopt);
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        k_mapped_message, g_variant_new("(sh)", id->c_str(), index), fds);
    webkit_web_view_send_message_to_page(view, message, nullptr, on_sent, new PendingSend{std::move(*id), std::move(done)});
}

void answer_with_id(WebKitURISchemeRequest* request, std::string id) {
    finish_with_body(request, 200, k_mapped_type, std::move(id));
}

// The bytes of a sealed memfd, for the answer of last resort.
std::string read_back(int fd) {
    std::optional<Mapping> mapping = map_sealed(fd, k_max_body_bytes);
    if (!mapping) return {};
    std::string bytes(static_cast<const char*>(mapping->data), mapping->size);
    unmap(*mapping);
    return bytes;
}

// A body read as it arrives straight into a memfd of its announced size.
// Reads finish on the producer's thread; the outcome is handed to the main
// thread, where the request is answered and let go.
class StreamFill : public std::enable_shared_from_this<StreamFill> {
public:
    StreamFill(std::weak_ptr<WebWindow> window, std::unique_ptr<HeldRequest> request,
               std::shared_ptr<BodyStream> body, MemfdWriter writer, std::shared_ptr<MainDispatcher> dispatcher)
        : window_(std::move(window)),
          request_(std::move(request)),
          body_(std::move(body)),
          writer_(std::move(writer)),
          dispatcher_(std::move(dispatcher)) {}

    void next() {
        std::span<std::uint8_t> room = writer_.room().subspan(filled_);
        body_->read(room, [self = shared_from_this()](BodyStream::ReadResult got) { self->on_read(std::move(got)); });
    }

private:
    void on_read(BodyStream::ReadResult got) {
        if (!got) return end(fail(got.error()));
        if (*got == 0) return end(fail("the body ended before its announced length"));
        filled_ += *got;
        if (filled_ < writer_.room().size()) return next();
        // All announced bytes are in: the body must end here, whole.
        body_->when_complete([self = shared_from_this()](Result<std::string> rest) {
            if (!rest) return self->end(fail(rest.error()));
            if (!rest->empty()) return self->end(fail("the body is longer than announced"));
            self->end(self->writer_.seal());
        });
    }

    void end(Result<OwnedFd> sealed) {
        dispatcher_->post([self = shared_from_this(), sealed = std::make_shared<Result<OwnedFd>>(std::move(sealed))] {
            self->on_main(std::move(*sealed));
        });
    }

    void on_main(Result<OwnedFd> sealed) {
        std::shared_ptr<HeldRequest> request(std::move(request_));
        if (!sealed) {
            // A body cut short fails the page's read, never gives it part.
            return finish_with_body(request->get(), 502, "text/plain", sealed.error());
        }
        auto window = window_.lock();
        if (!window || !window->alive()) return finish_with_body(request->get(), 410, "text/plain", "the window is closed");
        auto fd = std::make_shared<OwnedFd>(dup(sealed->get()));
        send_to_page(window->web_view(), std::move(*sealed), [request, fd](std::optional<std::string> id) {
            if (id) return answer_with_id(request->get(), std::move(*id));
            finish_with_body(request->get(), 200, k_bytes_type, read_back(fd->get()));
        });
    }

    std::weak_ptr<WebWindow> window_;
    std::unique_ptr<HeldRequest> request_;
    std::shared_ptr<BodyStream> body_;
    MemfdWriter writer_;
    std::shared_ptr<MainDispatcher> dispatcher_;
    std::size_t filled_ = 0;
};

}  // namespace

void answer_mapped_bytes(const std::shared_ptr<WebWindow>& window, WebKitURISchemeRequest* request,
                         std::string bytes) {
    auto sealed = sealed_memfd(bytes);
    if (!sealed || !window->alive()) return finish_with_body(request, 200, k_bytes_type, std::move(bytes));
    auto held = std::make_shared<Request>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    auto kept = std::make_shared<std::string>(std::move(bytes));
    send_to_page(window->web_view(), std::move(*sealed), [held, kept](std::optional<std::string> id) {
        if (id) return answer_with_id(held->get(), std::move(*id));
        finish_with_body(held->get(), 200, k_bytes_type, std::move(*kept));
    });
}

void answer_mapped_stream(const std::shared_ptr<WebWindow>& window, const std::shared_ptr<MainDispatcher>& dispatcher,
                          WebKitURISchemeRequest* request, std::shared_ptr<BodyStream> body, std::int64_t length) {
    auto writer = length > 0 && length <= k_max_mapped_bytes && window->alive()
                      ? MemfdWriter::create(static_cast<std::size_t>(length))
                      : Result<MemfdWriter>(fail("not mapped"));
    if (!writer) return finish_with_stream(request, std::move(body), length);
    auto held = std::make_unique<HeldRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), dispatcher);
    auto fill = std::make_shared<StreamFill>(window, std::move(held), std::move(body), std::move(*writer), dispatcher);
    fill->next();
}

void use_web_extensions(WebKitWebContext* context) {
    std::string executable = running_executable();
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return;
    std::string folder = executable.substr(0, slash) + "/web-extensions";
    if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(k_mapped_protocol));
}

}  // namespace norvu::platform::gtk
