// Any text the URL check admits must really be https on one of the hosts,
// with no user-info and the default port, as a second look at its parts says.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/url.hpp"

using norvu::platform::linux::UrlScope;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const UrlScope scope = [] {
        const std::string_view patterns[] = {"https://www.norvu.cn/*", "https://files.norvu.cn/*",
                                             "https://oss.norvu.cn/*"};
        return *UrlScope::from_patterns(patterns);
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto url = scope.admit(text);
    if (!url) return 0;
    std::string host = url->host();
    bool known = host == "www.norvu.cn" || host == "files.norvu.cn" || host == "oss.norvu.cn";
    if (!known || url->scheme() != "https" || url->has_user_info() || url->explicit_port() ||
        text.find('\\') != std::string_view::npos)
        __builtin_trap();
    // The text the request will use must name the same host again.
    auto again = norvu::platform::linux::Url::parse(url->text());
    if (!again || again->host() != host) __builtin_trap();
    return 0;
}
