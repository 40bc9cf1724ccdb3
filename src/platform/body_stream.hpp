#pragma once

// A response body handed on while it is still arriving: one producer (the
// transfer) appends from its thread, one reader takes the bytes as they come,
// and the end is either the whole body or an error. What the reader has taken
// is dropped, so a body read as fast as it comes never sits here whole.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace norvu::platform {

class BodyStream {
public:
    // One read's outcome: bytes copied (0 only at the end of a whole body),
    // or the error that cut the body short.
    using ReadResult = Result<std::size_t>;
    using ReadDone = std::function<void(ReadResult)>;
    using Complete = std::function<void(Result<std::string>)>;
    // A body handed on piece by piece; a piece handler answering false
    // abandons the body, and its end is then never told.
    using Piece = std::function<bool(std::string_view)>;
    using End = std::function<void(Result<void>)>;

    // The producer. Nothing after finish or fail is taken.
    void append(std::string_view bytes);
    void finish();
    void fail(std::string error);

    // Copies into `into` what has arrived and calls `done` at once on this
    // thread; when nothing has, `done` waits (one read at a time) and is
    // called from the producer's thread once bytes, the end or an error
    // arrive. `into` must stay valid until then.
    void read(std::span<std::uint8_t> into, ReadDone done);
    // Drops a waiting read without calling it; gives it back when there was one.
    ReadDone cancel_read();
    // The whole body once it has ended (none of it read), at once or from the
    // producer's thread.
    void when_complete(Complete done);
    // Every byte to `piece` instead of a reader: what has arrived at once on
    // this thread, what comes later on the producer's thread as it comes (in
    // order, one piece at a time), then `end` once with the whole body's end
    // or its error. Nothing of the body may have been read.
    // `max_unwritten` bounds what a slower reader has been handed (or is
    // waiting to be) and has not yet reported `written`: past about that
    // many bytes append waits, so the transfer stops reading and the sender
    // is held back; a producer on an event loop asks has_room() and
    // when_room() instead of waiting.
    void drain(Piece piece, End end, std::size_t max_unwritten = SIZE_MAX);
    // The drain's reader is through with `bytes` of what it was handed.
    void written(std::size_t bytes);
    // Whether an append now would go on without waiting.
    bool has_room();
    // Calls `go_on` once an append would not wait: at once when it would not
    // now, else from the thread that makes room (the reader, an abandon, a
    // failure, a released hold). One at a time.
    void when_room(std::function<void()> go_on);
    // The reader went away: what still comes is dropped, and the producer may
    // stop early.
    void abandon();
    bool abandoned() const { return abandoned_.load(); }
    // A reader that takes the body into memory (read, when_complete) gets at
    // most `bytes` of it: past that the body fails with a plain reason, what
    // is held is dropped and the producer is told to stop. A drain writes
    // the body out as it comes and has no limit. Set before any reading.
    void limit_memory(std::size_t bytes);
    // Until a reader or a drain takes the body, at most about `bytes` of it
    // are kept: past that append waits, so the transfer stops reading and
    // the sender is held back. Taking the body, abandoning it or
    // release_hold() lets the producer go on. Set before anything arrives.
    void hold_unclaimed(std::size_t bytes);
    void release_hold();

private:
    std::size_t take_locked(std::span<std::uint8_t> into);
    // Whether a memory reader is now past the limit; if so the body has failed.
    bool over_limit_locked();
    // A reader or a drain has the body: a producer held back goes on.
    void claim_locked();
    bool room_locked() const;
    // Room has come: the waiting producer, if any, goes on.
    std::function<void()> take_go_on_locked();

    std::mutex mutex_;
    std::string buffer_;
    std::size_t taken_ = 0;  // bytes of buffer_ already read
    bool ended_ = false;
    std::optional<std::string> error_;
    std::span<std::uint8_t> waiting_into_;
    ReadDone waiting_;
    Complete complete_;
    // Draining: `flushing_` while drain() still hands over what had arrived,
    // then the producer hands each piece on itself.
    Piece piece_;
    End end_;
    bool flushing_ = false;
    std::atomic<bool> abandoned_{false};
    std::size_t limit_ = SIZE_MAX;
    std::size_t arrived_ = 0;
    bool memory_reader_ = false;
    std::size_t hold_ = SIZE_MAX;
    bool claimed_ = false;   // read, drained, abandoned or released: no more holding
    bool released_ = false;  // release_hold(): no more waiting for a drain's reader either
    std::size_t max_unwritten_ = SIZE_MAX;
    std::size_t unwritten_ = 0;  // handed to the drain's piece, not yet written
    std::function<void()> go_on_;
    std::condition_variable room_;
};

}  // namespace norvu::platform
