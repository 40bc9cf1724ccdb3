#pragma once

// A connection to the system clipboard, opened once by whoever reads it
// repeatedly (the clipboard watcher) or per request (a page's paste).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace norvu::platform {

// The longest clipboard text the program takes, well above the 50 MB
// answers it handles: a longer one counts as a failed read, and a reader
// stops taking it once it is past this.
inline constexpr std::size_t k_clipboard_text_bound = std::size_t{64} << 20;
inline constexpr const char* k_text_past_bound = "the clipboard text is over 64 MiB";

class ClipboardConnection {
public:
    virtual ~ClipboardConnection() = default;
    // The clipboard's plain text as UTF-8. Fails when the clipboard holds no
    // text (an image, nothing at all), its owner does not answer, or the
    // text is longer than k_clipboard_text_bound.
    virtual Result<std::string> read_text() = 0;
    // For a connection that hears of every change of the clipboard: `wake`
    // runs (on any thread) at each one, and a read with no change since the
    // last gives that last answer at no cost. False when the connection
    // cannot hear of changes; its reader then asks on its own schedule.
    virtual bool on_change(std::function<void()> wake) {
        (void)wake;
        return false;
    }
    // True while the next read would give the last answer from memory:
    // nothing was copied since a read that the owner answered.
    virtual bool answers_from_memory() { return false; }
    // For a reader that waits for each read as a whole (a page's paste): a
    // read still under way `bound` after it began fails, however steadily
    // its owner still sends. A connection that answers at once ignores it.
    virtual void bound_whole_reads(std::chrono::milliseconds bound) { (void)bound; }
};

// The change notices of one connection and the last answer it read, for a
// read with nothing copied since to cost nothing. Any thread.
class ClipboardNotices {
public:
    // The clipboard changed: the last answer is stale and the listener hears.
    void notice();
    void listen(std::function<void()> wake);
    uint64_t count() const;
    // The last answer, when no change came since the read that gave it.
    std::optional<Result<std::string>> unchanged() const;
    // Whether unchanged() would give an answer, without copying it.
    bool fresh() const;
    // Keeps the answer of a read that began when count() was `seen`: a
    // change during the read leaves it stale.
    void keep(uint64_t seen, Result<std::string> answer);

private:
    mutable std::mutex mutex_;
    uint64_t count_ = 0;
    std::function<void()> wake_;
    std::optional<Result<std::string>> answer_;
    uint64_t answer_at_ = 0;
};

}  // namespace norvu::platform
