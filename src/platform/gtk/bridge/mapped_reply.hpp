#pragma once

// The GET answer of a body the page takes from memory: the body is written
// into a sealed memfd, sent to the page's web process, and the GET answered
// with the id the page's bridge takes it by. Whenever that road fails before
// the body is spent, the GET carries the bytes as before.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/body_stream.hpp"
#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {

// Bodies above this go as a stream: the mapped road holds a body whole.
inline constexpr std::int64_t k_max_mapped_bytes = 256ll * 1024 * 1024;

// Main thread; `request` is held as long as the answer takes.
void answer_mapped_bytes(const std::shared_ptr<WebWindow>& window, WebKitURISchemeRequest* request, std::string bytes);
// Main thread. A body still arriving; `length` is its announced size (else
// -1, which takes the stream road).
void answer_mapped_stream(const std::shared_ptr<WebWindow>& window, const std::shared_ptr<MainDispatcher>& dispatcher,
                          WebKitURISchemeRequest* request, std::shared_ptr<BodyStream> body, std::int64_t length);

// Points `context` at the web process module beside the executable, in
// web-extensions/. Without it there, pages take bodies from the GET alone.
void use_web_extensions(WebKitWebContext* context);

}  // namespace norvu::platform::gtk
