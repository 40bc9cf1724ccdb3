#include "platform/linux/curl_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <mutex>
#include <new>
#include <string>

namespace norvu::platform::linux {
namespace {

constexpr int k_max_redirects = 10;
// An answer that has begun and then brings nothing for this long is dead (a
// server or a link stalled mid-answer): it fails rather than being waited
// for without end. The wait for an answer to begin is not bounded: the
// server may be converting a long document before it says anything.
constexpr auto k_stall_bound = std::chrono::seconds(15);

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool token_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return token_char(c); });
}

bool valid_header_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == 0; });
}

// One cookie store, name cache, TLS session cache and connection pool for
// every transfer of the program.
class CookieShare {
public:
    explicit CookieShare(std::string jar) : jar_(std::move(jar)), share_(curl_share_init()) {
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        // Connections stay open between transfers: the next request to a host
        // skips the tunnel and the TLS handshake.
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    }
    ~CookieShare() { curl_share_cleanup(share_); }

    void attach(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        std::lock_guard<std::mutex> held(first_mutex_);
        // The jar is read once into the shared store; every transfer writes
        // the whole store back when it ends.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, loaded_ || jar_.empty() ? "" : jar_.c_str());
        loaded_ = true;
        if (!jar_.empty()) curl_easy_setopt(easy, CURLOPT_COOKIEJAR, jar_.c_str());
    }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieShare*>(self)->locks_[data % k_locks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieShare*>(self)->locks_[data % k_locks].unlock();
    }
    static constexpr int k_locks = CURL_LOCK_DATA_LAST;
    std::string jar_;
    CURLSH* share_;
    std::mutex locks_[k_locks];
    std::mutex first_mutex_;
    bool loaded_ = false;
};

struct Transfer {
    using Clock = std::chrono::steady_clock;
    HttpResponse response;  // the head of the answer being read
    const std::atomic<bool>* cancelled = nullptr;
    CURL* easy = nullptr;
    const ResponseSink* sink = nullptr;
    // Whether an answer is a redirect to follow rather than the page's own.
    std::function<bool(const HttpResponse&)> follows;
    bool decided = false;
    bool final_answer = false;
    bool stopped = false;
    // Since when nothing of the answer has arrived; none until it begins.
    std::optional<Clock::time_point> quiet_since;
    bool stalled = false;
    // What a callback threw, as the transfer's error: no exception may
    // cross libcurl.
    std::optional<std::string> thrown;
};

// A callback's work; what it throws becomes the transfer's error, and
// libcurl is answered `stop`.
template <class Answer, class Work>
Answer guarded(Transfer& transfer, Answer stop, Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        transfer.thrown = "not enough memory for the request";
    } catch (const std::exception& error) {
        transfer.thrown = std::string("the request failed: ") + error.what();
    } catch (...) {
        transfer.thrown = "the request failed";
    }
    return stop;
}

// Once the head is complete (the first body bytes, or the end of an answer
// without a body): a followed redirect is read past, the final answer's head
// goes out at once.
void decide(Transfer& transfer, const Url& url) {
    transfer.decided = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    transfer.response.url = url.text();
    transfer.final_answer = !transfer.follows(transfer.response);
    if (transfer.final_answer) transfer.sink->head(transfer.response);
}

struct BodyWrite {
    Transfer* transfer;
    const Url* url;
};

size_t on_body(char* data, size_t size, size_t count, void* raw) {
    auto* write = static_cast<BodyWrite*>(raw);
    Transfer& transfer = *write->transfer;
    return guarded(transfer, size_t{0}, [&]() -> size_t {
        if (!transfer.decided) decide(transfer, *write->url);
        if (!transfer.final_answer) return size * count;
        bool more = transfer.sink->body(std::string_view(data, size * count));
        // From here: a reader of ours that kept the piece waiting is no stall of the sender's.
        transfer.quiet_since = Transfer::Clock::now();
        if (!more) {
            transfer.stopped = true;
            return 0;
        }
        return size * count;
    });
}

size_t on_header(char* data, size_t size, size_t count, void* raw) {
    auto* transfer = static_cast<Transfer*>(raw);
    transfer->quiet_since = Transfer::Clock::now();
    return guarded(*transfer, size_t{0}, [&]() -> size_t {
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new status line (an interim 100, or the next hop): start over.
            transfer->response.headers.clear();
            auto first = line.find(' ');
            auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
            transfer->response.status_text = second == std::string_view::npos ? std::string()
                                                                              : std::string(line.substr(second + 1));
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            transfer->response.headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
        }
        return size * count;
    });
}

// Called about once a second while nothing moves.
int on_progress(void* raw, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(raw);
    if (transfer->cancelled->load()) return 1;
    if (transfer->quiet_since && Transfer::Clock::now() - *transfer->quiet_since > k_stall_bound) {
        transfer->stalled = true;
        return 1;
    }
    return 0;
}

class CurlRequest final : public PreparedRequest {
public:
    CurlRequest(Url url, HttpRequest request, std::shared_ptr<CookieShare> cookies, const UrlScope& scope)
        : url_(std::move(url)), request_(std::move(request)), cookies_(std::move(cookies)), scope_(scope) {}

    Result<HttpResponse> perform(const std::atomic<bool>& cancelled) override {
        HttpResponse whole;
        ResponseSink sink{[&](HttpResponse head) { whole = std::move(head); },
                          [&](std::string_view bytes) {
                              whole.body.append(bytes);
                              return true;
                          }};
        NORVU_TRY(stream(cancelled, sink));
        return whole;
    }

    Result<void> stream(const std::atomic<bool>& cancelled, const ResponseSink& sink) override {
        for (int hop = 0;; ++hop) {
            std::optional<Url> next;
            auto follows = [&](const HttpResponse& head) {
                next = redirect_target(head, hop);
                return next.has_value();
            };
            NORVU_TRY(one_hop(cancelled, sink, follows));
            if (!next) return {};
            url_ = std::move(*next);
            if (last_status_ == 303 || ((last_status_ == 301 || last_status_ == 302) && request_.method == "POST")) {
                request_.method = request_.method == "HEAD" ? "HEAD" : "GET";
                request_.body.clear();
                std::erase_if(request_.headers, [](const auto& header) {
                    std::string name = lower(header.first);
                    return name == "content-type" || name == "content-length";
                });
            }
        }
    }

private:
    // Where a redirect leads when it is followed: within the scope and the
    // hop limit only; otherwise the page gets the redirect itself.
    std::optional<Url> redirect_target(const HttpResponse& head, int hop) {
        last_status_ = head.status;
        long status = head.status;
        bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect || hop >= k_max_redirects) return std::nullopt;
        std::string location;
        for (const auto& [name, value] : head.headers)
            if (name == "location") location = value;
        if (location.empty()) return std::nullopt;
        auto next = url_.resolve(location);
        if (!next || !scope_.admits(*next)) return std::nullopt;
        return std::move(*next);
    }

    Result<void> one_hop(const std::atomic<bool>& cancelled, const ResponseSink& sink,
                         std::function<bool(const HttpResponse&)> follows) {
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return fail("cannot start a transfer");
        Transfer transfer;
        transfer.cancelled = &cancelled;
        transfer.easy = easy;
        transfer.sink = &sink;
        transfer.follows = std::move(follows);
        BodyWrite write{&transfer, &url_};
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request_.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        // Keep libcurl from adding an Expect: 100-continue wait to uploads.
        headers = curl_slist_append(headers, "Expect:");

        curl_easy_setopt(easy, CURLOPT_CURLU, url_.handle());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // Fewer, larger body pieces to hand on.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &write);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        cookies_->attach(easy);
        const std::string& method = request_.method;
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && request_.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body.data());
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        CURLcode code = curl_easy_perform(easy);
        if (code == CURLE_OK && !transfer.decided) decide(transfer, url_);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        if (transfer.thrown) return fail(*transfer.thrown);
        if (transfer.stalled)
            return fail("error sending request: nothing arrived for " + std::to_string(k_stall_bound.count()) +
                        " s in the middle of the answer");
        if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && transfer.stopped))
            return fail("Request canceled");
        if (code != CURLE_OK) return fail(std::string("error sending request: ") + curl_easy_strerror(code));
        return {};
    }

    Url url_;
    HttpRequest request_;
    std::shared_ptr<CookieShare> cookies_;
    const UrlScope& scope_;
    long last_status_ = 0;
};

class CurlClient final : public HttpClient {
public:
    explicit CurlClient(CurlOptions options)
        : scope_(std::move(options.scope)), cookies_(std::make_shared<CookieShare>(std::move(options.cookie_jar))) {}

    Result<std::unique_ptr<PreparedRequest>> prepare(HttpRequest request) override {
        if (!valid_token(request.method)) return fail("invalid HTTP method: " + request.method);
        for (auto& c : request.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const auto& [name, value] : request.headers) {
            if (!valid_token(name) || !valid_header_value(value)) return fail("invalid header: " + name);
        }
        auto url = NORVU_TRY(scope_.admit(request.url));
        return std::unique_ptr<PreparedRequest>(
            std::make_unique<CurlRequest>(std::move(url), std::move(request), cookies_, scope_));
    }

private:
    UrlScope scope_;
    std::shared_ptr<CookieShare> cookies_;
};

}  // namespace

std::shared_ptr<HttpClient> make_curl_client(CurlOptions options) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::make_shared<CurlClient>(std::move(options));
}

}  // namespace norvu::platform::linux
