#include "platform/linux/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

namespace norvu::platform::linux {
namespace {

CURLU* as_curlu(void* handle) { return static_cast<CURLU*>(handle); }

std::optional<std::string> get_part(void* handle, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    CURLUcode code = curl_url_get(as_curlu(handle), part, &value, flags);
    // Some failures still hand back a buffer; it is ours to free either way.
    std::optional<std::string> out;
    if (code == CURLUE_OK && value != nullptr) out = value;
    curl_free(value);
    return out;
}

bool is_ascii_host(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return fail("out of memory");
    Url url(handle);
    std::string owned(text);
    if (owned.size() != text.size() || owned.find('\0') != std::string::npos) return fail("invalid URL");
    CURLUcode code = curl_url_set(handle, CURLUPART_URL, owned.c_str(), 0);
    if (code != CURLUE_OK) return fail(std::string("invalid URL: ") + curl_url_strerror(code));
    return url;
}

Url::Url(Url&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Url& Url::operator=(Url&& other) noexcept {
    if (this != &other) {
        if (handle_) curl_url_cleanup(as_curlu(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Url::~Url() {
    if (handle_) curl_url_cleanup(as_curlu(handle_));
}

Result<Url> Url::resolve(std::string_view reference) const {
    CURLU* copy = curl_url_dup(as_curlu(handle_));
    if (copy == nullptr) return fail("out of memory");
    Url url(copy);
    std::string owned(reference);
    if (owned.find('\0') != std::string::npos) return fail("invalid URL");
    CURLUcode code = curl_url_set(copy, CURLUPART_URL, owned.c_str(), 0);
    if (code != CURLUE_OK) return fail(std::string("invalid URL: ") + curl_url_strerror(code));
    return url;
}

std::string Url::text() const { return get_part(handle_, CURLUPART_URL).value_or(""); }

std::string Url::scheme() const { return lower(get_part(handle_, CURLUPART_SCHEME).value_or("")); }

std::string Url::host() const {
    // IDN hosts come back in their punycode form; one that cannot be
    // converted stays non-ASCII and so matches nothing.
    auto host = get_part(handle_, CURLUPART_HOST, CURLU_PUNYCODE);
    if (!host || !is_ascii_host(*host)) return {};
    return lower(*host);
}

bool Url::has_user_info() const {
    // An empty user ("https://@host/") counts as well.
    return get_part(handle_, CURLUPART_USER).has_value() || get_part(handle_, CURLUPART_PASSWORD).has_value() ||
           get_part(handle_, CURLUPART_OPTIONS).has_value();
}

std::optional<std::string> Url::explicit_port() const {
    return get_part(handle_, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
}

Result<UrlScope> UrlScope::from_patterns(std::span<const std::string_view> patterns) {
    UrlScope scope;
    for (std::string_view pattern : patterns) {
        constexpr std::string_view prefix = "https://";
        constexpr std::string_view suffix = "/*";
        if (pattern.substr(0, prefix.size()) != prefix || pattern.size() <= prefix.size() + suffix.size() ||
            pattern.substr(pattern.size() - suffix.size()) != suffix)
            return fail("unsupported URL pattern: " + std::string(pattern));
        std::string host(pattern.substr(prefix.size(), pattern.size() - prefix.size() - suffix.size()));
        if (!is_ascii_host(host) || host.find_first_of("/:@\\*?#[]%") != std::string::npos)
            return fail("unsupported URL pattern: " + std::string(pattern));
        scope.hosts_.push_back(lower(host));
    }
    return scope;
}

bool UrlScope::admits(const Url& url) const {
    if (url.scheme() != "https" || url.has_user_info() || url.explicit_port()) return false;
    std::string host = url.host();
    if (host.empty()) return false;
    return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

Result<Url> UrlScope::admit(std::string_view text) const {
    // A backslash is a path separator to a browser and user-info to curl;
    // nothing we fetch needs one, so such a text is never read at all.
    if (text.find('\\') != std::string_view::npos) return fail(scope_refusal_text(text));
    auto url = Url::parse(text);
    if (!url || !admits(*url)) return fail(scope_refusal_text(text));
    return std::move(*url);
}

std::string scope_refusal_text(std::string_view url) {
    return "url not allowed on the configured scope: " + std::string(url);
}

}  // namespace norvu::platform::linux
