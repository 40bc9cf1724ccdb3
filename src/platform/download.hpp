#pragma once

// One GET for the updater, not bound to the pages' address scope nor their
// cookies: its endpoint's short answer kept in memory, or a package streamed
// to a file of its own as it arrives.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.hpp"

namespace norvu::platform {

struct DownloadOptions {
    // The Accept header; empty sends none.
    std::string accept;
    std::string user_agent;
    // Plain http besides https, for redirects too.
    bool allow_plain_http = false;
    // A bound on the whole transfer, in seconds; 0 sets none.
    long timeout_seconds = 0;
    // A transfer slower than `low_speed_bytes` a second for
    // `low_speed_seconds` on end fails: a slow link still gets there, a
    // stalled one does not hang.
    long low_speed_bytes = 1024;
    long low_speed_seconds = 60;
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

struct DownloadedFile {
    long status = 0;
    // The body, whatever the status; the caller's to remove.
    std::string path;
    std::uint64_t size = 0;
};

// As download(), but the body goes to a new file named `prefix` and six
// random characters (only we may read it) piece by piece, never held whole.
// On a failed transfer the file is removed.
Result<DownloadedFile> download_to_file(const std::string& url, const DownloadOptions& options,
                                        const std::string& prefix);

}  // namespace norvu::platform
