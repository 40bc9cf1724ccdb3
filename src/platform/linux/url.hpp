#pragma once

// A URL parsed once by libcurl's URL parser, and the HTTP URL scope checked
// on that same parse. The handle that was checked is the one a request uses,
// so no second parser can read the text differently.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform::linux {

class Url {
public:
    // Fails on anything the parser refuses (no scheme, spaces, NUL...).
    static Result<Url> parse(std::string_view text);
    Url(Url&&) noexcept;
    Url& operator=(Url&&) noexcept;
    ~Url();

    // A relative or absolute reference (a redirect's Location) against this URL.
    Result<Url> resolve(std::string_view reference) const;

    std::string text() const;
    std::string scheme() const;
    // Lower-cased ASCII, as the parser normalised it; empty when there is none
    // or it is not ASCII after IDN conversion.
    std::string host() const;
    bool has_user_info() const;
    // The port when one is given and it is not the scheme's default.
    std::optional<std::string> explicit_port() const;

    // The libcurl handle (CURLU*), for the request that fetches this URL.
    void* handle() const { return handle_; }

private:
    explicit Url(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// Allow patterns of the form "https://<host>/*": scheme https, exactly that
// host, any path. URLs with user-info, a port other than the default, or a
// backslash anywhere are refused outright.
class UrlScope {
public:
    static Result<UrlScope> from_patterns(std::span<const std::string_view> patterns);
    bool admits(const Url& url) const;
    // Parses `text` and checks it; the refusal carries the scope's text.
    Result<Url> admit(std::string_view text) const;
    const std::vector<std::string>& hosts() const { return hosts_; }

private:
    std::vector<std::string> hosts_;
};

// "url not allowed on the configured scope: " followed by the URL.
std::string scope_refusal_text(std::string_view url);

}  // namespace norvu::platform::linux
