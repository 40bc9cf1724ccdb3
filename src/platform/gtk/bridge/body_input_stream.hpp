#pragma once

// A body still arriving, as the GInputStream WebKit reads a scheme answer
// from: each read takes what has come, or waits for the next bytes without
// holding up the main loop. A body cut short fails the read that reaches the
// cut, so the page's load fails instead of ending early.

#include <cstdint>
#include <memory>

#include "platform/body_stream.hpp"
#include "platform/gtk/gtk_internal.hpp"

namespace norvu::platform::gtk {

GInputStream* body_input_stream_new(std::shared_ptr<BodyStream> body);

// Answers a scheme request with `body` as application/octet-stream, status
// 200, read as it arrives; `length` is announced when known (else -1).
void finish_with_stream(WebKitURISchemeRequest* request, std::shared_ptr<BodyStream> body, std::int64_t length);

}  // namespace norvu::platform::gtk
