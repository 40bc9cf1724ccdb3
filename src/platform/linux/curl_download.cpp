#include <curl/curl.h>

#include <mutex>

#include "platform/download.hpp"

namespace norvu::platform {
namespace {

struct Sink {
    std::string* body;
    std::size_t max_bytes;
    bool too_long = false;
};

size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<Sink*>(target);
    if (sink->body->size() + size * count > sink->max_bytes) {
        sink->too_long = true;
        return 0;
    }
    sink->body->append(data, size * count);
    return size * count;
}

}  // namespace

Result<DownloadResponse> download(const std::string& url, const DownloadOptions& options) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return fail("无法创建 HTTP 请求");
    DownloadResponse response;
    Sink sink{&response.body, options.max_bytes};
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (!options.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + options.accept).c_str());
    const char* protocols = options.allow_plain_http ? "http,https" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (sink.too_long) return fail("应答超过 " + std::to_string(options.max_bytes) + " 字节");
    if (code != CURLE_OK) return fail(error[0] ? error : curl_easy_strerror(code));
    return response;
}

}  // namespace norvu::platform
