/*
 * Turns a URI and an optional link target into yes/no navigation verdicts. App addresses pass at
 * once, and anything aimed at _top or _parent is refused. Anything else passes only when its
 * scheme, read lower-cased, is one of the five frame schemes.
 */
#include "platform/gtk/bridge/navigation_policy.hpp"

#include <array>
#include <cctype>
#include <string>

#include "platform/gtk/bridge/bridge_protocol.hpp"

namespace norvu::platform::gtk {
namespace {

// The scheme, lower-cased, as RFC 3986 reads it; none without one.
std::optional<std::string> scheme_of(std::string_view uri) {
    size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(uri[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

}  // namespace

bool is_app_address(std::string_view uri) { return app_request_path(uri).has_value(); }

bool navigation_allowed(std::string_view uri, std::optional<std::string_view> target) {
    if (is_app_address(uri)) return true;
    bool aims_at_top = target && (*target == "_top" || *target == "_parent");
    if (aims_at_top) return false;
    // The comparison is exact on the lower-cased scheme, so javascript:, file: or any scheme not
    // in this list is refused.
    static constexpr std::array<std::string_view, 5> k_frame_schemes = {"https", "http", "about", "data", "blob"};
    auto scheme = scheme_of(uri);
    if (!scheme) return false;
    for (auto allowed : k_frame_schemes) {
        if (*scheme == allowed) return true;
    }
    return false;
}

bool top_frame_response_allowed(std::string_view uri) { return is_app_address(uri); }

}  // namespace norvu::platform::gtk
