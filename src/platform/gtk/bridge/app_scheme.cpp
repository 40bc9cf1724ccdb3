#include "platform/gtk/bridge/app_scheme.hpp"

#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/bridge/navigation_policy.hpp"

namespace norvu::platform::gtk {
namespace {

// Every refusal here is reported as G_IO_ERROR_NOT_FOUND whatever the cause, with `text` only as
// the message.
void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
    webkit_uri_scheme_request_finish_error(request, error);
}

}  // namespace

bool is_app_uri(const char* uri) { return uri && is_app_address(uri); }

void finish_with_body(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
                      std::string body) {
    // The body moves to the heap so the GBytes can point at its characters without a copy; the
    // free function deletes the string when the last reference to the bytes goes, which can be
    // after this returns.
    auto* owned = new std::string(std::move(body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse)
        answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, status, nullptr);
    webkit_uri_scheme_response_set_content_type(answer, content_type.c_str());
    // The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    // Only the app origin may read these answers across origins.
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", std::string(k_app_origin).c_str());
    // Our documents are never shown inside another site's page: a product
    // page embedded in the panel must not load the panel into a frame of its own.
    soup_message_headers_replace(headers, "Content-Security-Policy", "frame-ancestors 'self'");
    soup_message_headers_replace(headers, "X-Frame-Options", "SAMEORIGIN");
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
}

void AppScheme::register_on(WebKitWebContext* context) {
    // shared_from_this needs this object to be owned by a shared_ptr already; the destroy notify
    // deletes the heap copy when the context drops the scheme.
    webkit_web_context_register_uri_scheme(
        context, "app", on_request, new std::shared_ptr<AppScheme>(shared_from_this()),
        [](gpointer data) { delete static_cast<std::shared_ptr<AppScheme>*>(data); });
}

void AppScheme::set_handler(AssetHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void AppScheme::detach() {
    std::lock_guard lock(mutex_);
    // Clearing the handler too means asset requests after detach get the default 404.
    platform_ = nullptr;
    handler_ = nullptr;
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer data) {
    (*static_cast<std::shared_ptr<AppScheme>*>(data))->serve(request);
}

void AppScheme::serve(WebKitURISchemeRequest* request) {
    // Kept encoded: the lookup decodes the path itself, exactly once.
    auto encoded = app_request_path(webkit_uri_scheme_request_get_uri(request));
    if (!encoded) return finish_with_error(request, "unknown host");
    std::string_view rest = *encoded;
    if (rest.starts_with('/')) rest.remove_prefix(1);
    std::string path = rest.empty() ? std::string("index.html") : std::string(rest);

    AssetHandler handler;
    GtkPlatform* platform = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Copies taken under the lock and used after it, so a slow handler never holds up
        // set_handler or detach.
        handler = handler_;
        platform = platform_;
    }
    // The comparison is on the still-encoded path, so only the exact unescaped endpoint name
    // reaches the platform.
    if (path == k_ipc_path) {
        if (!platform) return finish_with_error(request, "no bridge");
        return platform->serve_ipc_post(request);
    }
    // Used as is when there is no handler.
    AssetResponse response{"text/plain", "not found", 404};
    if (handler) {
        try {
            response = handler(path);
        } catch (...) {
            response = AssetResponse{"text/plain", "asset handler failed", 500};
        }
    }
    finish_with_body(request, static_cast<guint>(response.status), response.mime_type, std::move(response.body));
}

}  // namespace norvu::platform::gtk
