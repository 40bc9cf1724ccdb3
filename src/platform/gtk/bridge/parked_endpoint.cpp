// The page takes what was parked for it (a long answer or event payload)
// from app://localhost/__norvu_ipc__: each GET carrying the token and the
// parked id answers the next piece of the text's UTF-8, the short one being
// the last; a DELETE drops it unread (an event nobody listened to). Only the window the text was parked for holds
// it, so another window's page, even with its own valid token, finds nothing.

#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/off_main.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/bridge/parked_texts.hpp"

namespace norvu::platform::gtk {
namespace {

void refuse(WebKitURISchemeRequest* request, guint status, const char* why) {
    finish_with_body(request, status, "text/plain", why);
}

}  // namespace

bool WebWindow::serve_parked(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* id = headers ? soup_message_headers_get_one(headers, k_parked_header) : nullptr;
    if (!id) return false;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    bool take = g_strcmp0(method, "GET") == 0;
    if (!take && g_strcmp0(method, "DELETE") != 0) {
        refuse(request, 405, "message refused");
        return true;
    }
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if ((origin && g_strcmp0(origin, "app://localhost") != 0) ||
        !token_matches(soup_message_headers_get_one(headers, k_token_header), token_)) {
        refuse(request, 403, "message refused");
        return true;
    }
    std::string spent;
    std::optional<std::string> piece = take ? parked_->take_piece(id, k_parked_piece, &spent) : parked_->take(id);
    if (!piece) {
        refuse(request, 404, "nothing is parked under this id");
        return true;
    }
    if (!take) spent = std::move(*piece);
    finish_with_body(request, 200, k_bytes_type, take ? std::move(*piece) : std::string());
    // Giving tens of MB back takes a while: not on the main thread.
    if (!spent.empty()) run_off_main([spent = std::move(spent)] {});
    return true;
}

}  // namespace norvu::platform::gtk
