#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/download.hpp"
#include "platform/linux/fd.hpp"

namespace norvu::platform {
namespace {

struct MemorySink {
    std::string* body;
    std::size_t max_bytes;
    bool too_long = false;
};

size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<MemorySink*>(target);
    if (sink->body->size() + size * count > sink->max_bytes) {
        sink->too_long = true;
        return 0;
    }
    sink->body->append(data, size * count);
    return size * count;
}

struct FileSink {
    int fd;
    std::size_t max_bytes;
    std::uint64_t written = 0;
    bool too_long = false;
    int error = 0;
};

// Each piece goes to the file as it comes; a short write stops the transfer.
size_t store(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<FileSink*>(target);
    size_t length = size * count;
    if (sink->written + length > sink->max_bytes) {
        sink->too_long = true;
        return 0;
    }
    for (size_t done = 0; done < length;) {
        ssize_t n = ::write(sink->fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->error = n < 0 ? errno : ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    sink->written += length;
    return length;
}

// One GET with the options; the body goes to `write` with `sink`. Answers
// the status, or the transfer's reason.
Result<long> perform(const std::string& url, const DownloadOptions& options, curl_write_callback write, void* sink) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return fail("无法创建 HTTP 请求");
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
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.low_speed_seconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) return fail(error[0] ? error : curl_easy_strerror(code));
    return status;
}

std::string too_long(const DownloadOptions& options) {
    return "应答超过 " + std::to_string(options.max_bytes) + " 字节";
}

}  // namespace

Result<DownloadResponse> download(const std::string& url, const DownloadOptions& options) {
    DownloadResponse response;
    MemorySink sink{&response.body, options.max_bytes};
    auto status = perform(url, options, collect, &sink);
    if (sink.too_long) return fail(too_long(options));
    response.status = NORVU_TRY(std::move(status));
    return response;
}

Result<DownloadedFile> download_to_file(const std::string& url, const DownloadOptions& options,
                                        const std::string& prefix) {
    DownloadedFile file;
    file.path = prefix + "XXXXXX";
    linux::UniqueFd fd(mkostemp(file.path.data(), O_CLOEXEC));
    if (!fd) return fail("无法创建文件 " + file.path + ": " + std::strerror(errno));
    FileSink sink{fd.get(), options.max_bytes};
    auto status = perform(url, options, store, &sink);
    int closed = fd.reset();
    int write_error = sink.error != 0 ? sink.error : (closed != 0 ? errno : 0);
    if (status && !sink.too_long && write_error == 0) {
        file.status = *status;
        file.size = sink.written;
        return file;
    }
    ::unlink(file.path.c_str());
    if (sink.too_long) return fail(too_long(options));
    if (write_error != 0) return fail("无法写入文件 " + file.path + ": " + std::strerror(write_error));
    return std::unexpected(status.error());
}

}  // namespace norvu::platform
