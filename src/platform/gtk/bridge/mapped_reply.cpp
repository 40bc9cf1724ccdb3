/*
 * Hands byte replies to the page as sealed memfds instead of HTTP bodies. send_to_page passes the
 * descriptor to the web process under a fresh id. The scheme request is then answered with just
 * that id under k_mapped_type once the page reports it stored the body, and with the plain bytes
 * when it did not. answer_mapped_bytes does this for a reply already in memory.
 * answer_mapped_stream has StreamFill read a body still arriving into a growing memfd and post the
 * outcome to the main thread; a body past the mapped cap is relayed as an ordinary stream.
 */
#include "platform/gtk/bridge/mapped_reply.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/gtk/bridge/body_input_stream.hpp"
#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/bridge/mapped_bytes.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/process.hpp"

namespace norvu::platform::gtk {
namespace {

using Request = GRef<WebKitURISchemeRequest>;
// Starting size of the memfd when no usable length was announced; it doubles as it fills.
constexpr std::size_t k_first_room = 4u * 1024u * 1024u;
void unref_request(WebKitURISchemeRequest* request) { g_object_unref(request); }
using HeldRequest = MainThreadRef<WebKitURISchemeRequest, unref_request>;

// What comes back once the page holds the body: its id, or none.
using Sent = std::function<void(std::optional<std::string> id)>;

struct PendingSend {
    std::string id;
    Sent done;
};

// Only a boolean true in the page's reply counts as stored. An error, no answer or any other value
// reports none, and the caller falls back to sending the bytes.
void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingSend> pending(static_cast<PendingSend*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(WebKitUserMessage)
        answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    GVariant* stored = answer ? webkit_user_message_get_parameters(answer) : nullptr;
    bool taken = stored && g_variant_is_of_type(stored, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(stored);
    pending->done(taken ? std::optional<std::string>(std::move(pending->id)) : std::nullopt);
}

void send_to_page(WebKitWebView* view, UniqueFd fd, Sent done) {
    auto id = make_body_id();
    // Without a view or an id, `done` runs at once and no message is sent.
    if (!view || !id) return done(std::nullopt);
    g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
    gint index = g_unix_fd_list_append(fds, fd.get(), nullptr);  // duplicates it
    if (index < 0) return done(std::nullopt);
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(k_mapped_message,
                                                                      g_variant_new("(sh)", id->c_str(), index), fds);
    webkit_web_view_send_message_to_page(view, message, nullptr, on_sent,
                                         new PendingSend{std::move(*id), std::move(done)});
}

void answer_with_id(WebKitURISchemeRequest* request, std::string id, std::size_t size) {
    // The size serves only this log line; the answer's body is the id alone.
    std::fprintf(stderr, "[bridge] 响应体经共享内存交给页面: %zu 字节\n", size);
    finish_with_body(request, 200, k_mapped_type, std::move(id));
}

// The bytes of a sealed memfd, for the answer of last resort.
std::string read_back(int fd) {
    // Capped at k_max_body_bytes; a descriptor that fails the seal or size checks reads back as an
    // empty string.
    std::optional<Mapping> mapping = map_sealed(fd, k_max_body_bytes);
    if (!mapping) return {};
    std::string bytes(static_cast<const char*>(mapping->data), mapping->size);
    unmap(*mapping);
    return bytes;
}

// A body read as it arrives straight into a memfd that grows with it.
// Reads finish on the producer's thread; the outcome is handed to the main
// thread, where the request is answered and let go. A body that outgrows
// the cap goes on as a stream: what was read first, then the rest.
class StreamFill : public std::enable_shared_from_this<StreamFill> {
public:
    StreamFill(std::weak_ptr<WebWindow> window, std::unique_ptr<HeldRequest> request, std::shared_ptr<BodyStream> body,
               MemfdWriter writer, std::shared_ptr<MainDispatcher> dispatcher)
        : window_(std::move(window)),
          request_(std::move(request)),
          body_(std::move(body)),
          writer_(std::move(writer)),
          dispatcher_(std::move(dispatcher)) {}

    // A full room doubles, up to k_max_mapped_bytes: a full 4 MiB room becomes 8 MiB. Once at the
    // cap, doubling gives no more room and the body is relayed. The room is taken again after
    // growing because the mapping may have moved. The callback holds a shared reference, so the
    // fill lives until the read returns.
    void next() {
        std::size_t size = writer_.room().size();
        if (filled_ == size) {
            std::size_t bigger = std::min<std::size_t>(size * 2, k_max_mapped_bytes);
            if (bigger <= size || !writer_.grow(bigger)) return relay();
        }
        std::span<std::uint8_t> room = writer_.room().subspan(filled_);
        body_->read(room, [self = shared_from_this()](BodyStream::ReadResult got) { self->on_read(std::move(got)); });
    }

private:
    void on_read(BodyStream::ReadResult got) {
        if (!got) return end(fail(got.error()), false);
        // A zero read ends the body. With nothing read, the descriptor is left invalid, which
        // on_main answers with empty bytes; otherwise the file is cut to the bytes read.
        if (*got == 0) return end(filled_ == 0 ? Result<UniqueFd>(UniqueFd()) : writer_.seal(filled_), false);
        filled_ += *got;
        // The window went away: nobody will read what still comes.
        if (window_.expired()) {
            body_->abandon();
            return end(fail("the window is closed"), false);
        }
        next();
    }

    // The rest of a body too long to map, behind what was read of it.
    void relay() {
        // What was read so far goes first and pump feeds the rest. relayed_ is set before end so
        // that on_main finds it.
        auto rest = std::make_shared<BodyStream>();
        rest->append(std::string_view(reinterpret_cast<const char*>(writer_.room().data()), filled_));
        relayed_ = rest;
        end(UniqueFd(), true);
        pump(body_, rest, std::make_shared<std::string>(k_relay_piece, '\0'));
    }

    // Each finished read starts the next. This stops when the source ends or fails, or when the
    // reading side abandons the stream, which is then passed back to the source.
    static void pump(std::shared_ptr<BodyStream> from, std::shared_ptr<BodyStream> to,
                     std::shared_ptr<std::string> piece) {
        auto into = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(piece->data()), piece->size());
        from->read(into, [from, to, piece](BodyStream::ReadResult got) {
            if (!got) return to->fail(got.error());
            if (*got == 0) return to->finish();
            to->append(std::string_view(piece->data(), *got));
            if (to->abandoned()) return from->abandon();
            pump(from, to, piece);
        });
    }

    void end(Result<UniqueFd> sealed, bool relayed) {
        dispatcher_->post([self = shared_from_this(), sealed = std::make_shared<Result<UniqueFd>>(std::move(sealed)),
                           relayed] { self->on_main(std::move(*sealed), relayed); });
    }

    void on_main(Result<UniqueFd> sealed, bool relayed) {
        // Taken into a shared_ptr so the send callback can keep the request; it is let go on the
        // main thread with its last holder.
        std::shared_ptr<HeldRequest> request(std::move(request_));
        if (relayed) return finish_with_stream(request->get(), std::move(relayed_), -1);
        if (!sealed) {
            // A body cut short fails the page's read, never gives it part.
            return finish_with_body(request->get(), 502, "text/plain", sealed.error());
        }
        if (sealed->get() < 0) return finish_with_body(request->get(), 200, k_bytes_type, std::string());
        auto window = window_.lock();
        if (!window || !window->alive())
            return finish_with_body(request->get(), 410, "text/plain", "the window is closed");
        // send_to_page takes the sealed descriptor and closes it, so a duplicate is kept for
        // reading the bytes back if the page does not take them.
        auto fd = std::make_shared<UniqueFd>(dup(sealed->get()));
        send_to_page(window->web_view(), std::move(*sealed),
                     [request, fd, size = filled_](std::optional<std::string> id) {
                         if (id) return answer_with_id(request->get(), std::move(*id), size);
                         finish_with_body(request->get(), 200, k_bytes_type, read_back(fd->get()));
                     });
    }

    static constexpr std::size_t k_relay_piece = 1u << 20;

    std::weak_ptr<WebWindow> window_;
    std::unique_ptr<HeldRequest> request_;
    std::shared_ptr<BodyStream> body_;
    MemfdWriter writer_;
    std::shared_ptr<MainDispatcher> dispatcher_;
    std::size_t filled_ = 0;
    std::shared_ptr<BodyStream> relayed_;
};

}  // namespace

void answer_mapped_bytes(const std::shared_ptr<WebWindow>& window, WebKitURISchemeRequest* request, std::string bytes) {
    auto sealed = sealed_memfd(bytes);
    // A failed seal, which includes an empty reply, or a closed window sends the bytes as they
    // are.
    if (!sealed || !window->alive()) return finish_with_body(request, 200, k_bytes_type, std::move(bytes));
    auto held = std::make_shared<Request>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    // The bytes are kept so that a refused send can answer with them without reading the memfd
    // back.
    auto kept = std::make_shared<std::string>(std::move(bytes));
    send_to_page(window->web_view(), std::move(*sealed), [held, kept](std::optional<std::string> id) {
        if (id) return answer_with_id(held->get(), std::move(*id), kept->size());
        finish_with_body(held->get(), 200, k_bytes_type, std::move(*kept));
    });
}

void answer_mapped_stream(const std::shared_ptr<WebWindow>& window, const std::shared_ptr<MainDispatcher>& dispatcher,
                          WebKitURISchemeRequest* request, std::shared_ptr<BodyStream> body, std::int64_t length) {
    // Room for an announced length and the end after it, else a first guess.
    std::size_t first = length > 0 && length < k_max_mapped_bytes ? static_cast<std::size_t>(length) + 1 : k_first_room;
    // A closed window takes the same road as a failed create: the body goes on as a plain stream.
    auto writer = window->alive() ? MemfdWriter::create(first) : Result<MemfdWriter>(fail("the window is closed"));
    if (!writer) return finish_with_stream(request, std::move(body), length);
    auto held = std::make_unique<HeldRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), dispatcher);
    auto fill = std::make_shared<StreamFill>(window, std::move(held), std::move(body), std::move(*writer), dispatcher);
    fill->next();
}

// Looks for a web-extensions folder beside the running executable and does nothing if there is
// none. k_mapped_protocol goes to the module as its start-up data.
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
