#include "platform/gtk/download_guard.hpp"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace norvu::platform::gtk {
namespace {

// Enough of an address to tell where a download came from; a data: address
// can be megabytes long.
constexpr std::size_t k_logged_uri_bytes = 200;

std::string_view logged_uri(const char* uri) {
    std::string_view text = uri ? uri : "";
    if (text.size() <= k_logged_uri_bytes) return text;
    std::size_t end = k_logged_uri_bytes;
    // Cut on a UTF-8 character boundary.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    // Cancelled before a destination is chosen, so nothing is written.
    webkit_download_cancel(download);
    std::string_view uri = logged_uri(webkit_uri_request_get_uri(webkit_download_get_request(download)));
    std::fprintf(stderr, "[window] 已取消网页发起的下载: %.*s\n", static_cast<int>(uri.size()), uri.data());
}

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace norvu::platform::gtk
