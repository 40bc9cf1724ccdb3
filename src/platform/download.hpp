#pragma once

// One GET whose whole answer is kept in memory, for the updater's endpoint
// check and package: not bound to the pages' address scope nor their cookies.

#include <cstddef>
#include <string>

#include "platform/result.hpp"

namespace norvu::platform {

struct DownloadOptions {
    // The Accept header; empty sends none.
    std::string accept;
    std::string user_agent;
    // Plain http besides https, for redirects too.
    bool allow_plain_http = false;
    long timeout_seconds = 60;
    // A body growing past this fails the transfer.
    std::size_t max_bytes = 1024ull * 1024 * 1024;
};

struct DownloadResponse {
    long status = 0;
    std::string body;
};

// Follows up to five redirects. Fails (with the transfer's reason) when no
// answer came whole; any HTTP status is an answer.
Result<DownloadResponse> download(const std::string& url, const DownloadOptions& options);

}  // namespace norvu::platform
