#pragma once

// Where a window's page may navigate, decided without GTK: WebKit asks for
// every navigation and every main-frame response. The content rule list
// (see GtkPlatform::top_frame_filter) already stops an off-site top-frame
// document before its request; these verdicts are the second line.

#include <optional>
#include <string_view>

namespace norvu::platform::gtk {

// app://localhost/... and nothing else.
bool is_app_address(std::string_view uri);

// A navigation of the view (top frame or sub-frame: WebKitGTK does not tell
// which). `target` is the frame name the link or form aimed at, if any.
// Our own pages always pass; a sub-frame may load product pages and plain
// documents; anything aimed at _top or _parent, and any other scheme, is
// refused.
bool navigation_allowed(std::string_view uri, std::optional<std::string_view> target);

// The response of a main-frame main resource: only our own pages.
bool top_frame_response_allowed(std::string_view uri);

}  // namespace norvu::platform::gtk
