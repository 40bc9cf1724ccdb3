/*
 * Buffers a response body between one producer thread and one consumer, who takes it by bounded
 * reads, as a whole, or as a drain of pieces; all state sits behind mutex_. Bytes go straight to a
 * waiting read or piece handler when one is there, else into buffer_, whose read part is dropped
 * once taken_ reaches its end. The room_ condition and the single go_on_ callback hold the
 * producer back while room_locked() is false. finish and fail hand each pending callback its
 * outcome outside the lock.
 */
#include "platform/body_stream.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace norvu::platform {

// With nothing unread, at the end or for an empty `into`, it copies 0.
std::size_t BodyStream::take_locked(std::span<std::uint8_t> into) {
    std::size_t count = std::min(into.size(), buffer_.size() - taken_);
    std::memcpy(into.data(), buffer_.data() + taken_, count);
    taken_ += count;
    // Read up to here: start over at the front, where the memory is warm.
    if (taken_ == buffer_.size()) {
        buffer_.clear();
        taken_ = 0;
    }
    return count;
}

void BodyStream::limit_memory(std::size_t bytes) {
    std::lock_guard held(mutex_);
    limit_ = bytes;
}

void BodyStream::hold_unclaimed(std::size_t bytes) {
    std::lock_guard held(mutex_);
    hold_ = bytes;
}

void BodyStream::release_hold() {
    std::function<void()> go_on;
    {
        std::lock_guard held(mutex_);
        claimed_ = true;
        released_ = true;
        go_on = take_go_on_locked();
    }
    room_.notify_all();
    if (go_on) go_on();
}

bool BodyStream::over_limit_locked() {
    // Only a memory reader is limited, never while draining, and an error already set is not
    // reworded; bytes that came before the reader still count.
    if (!memory_reader_ || piece_ || arrived_ <= limit_ || error_) return false;
    // The limit is worded in MiB only when exact: 8388608 reads "8 MiB", 1000000 reads "1000000
    // bytes".
    bool whole_mib = limit_ % (1u << 20) == 0;
    error_ = "the response body is larger than its limit of " +
             (whole_mib ? std::to_string(limit_ >> 20) + " MiB" : std::to_string(limit_) + " bytes");
    buffer_.clear();
    buffer_.shrink_to_fit();
    taken_ = 0;
    // Marking the body abandoned lets the producer see abandoned() and stop the transfer.
    abandoned_ = true;
    return true;
}

void BodyStream::append(std::string_view bytes) {
    if (bytes.empty()) return;
    ReadDone done;
    std::size_t count = 0;
    {
        std::unique_lock held(mutex_);
        if (ended_ || error_ || abandoned_) return;
        // Nobody has taken the body yet: wait for them rather than keep more.
        // A drain's reader behind by its backlog: wait for it too.
        room_.wait(held, [&] { return room_locked(); });
        if (error_ || abandoned_) return;
        // After drain() has flushed its backlog the producer's thread calls the handler itself, so
        // pieces keep their order without the lock; unwritten_ grows first so room_locked() counts
        // them.
        if (piece_ && !flushing_) {
            // Only this thread hands pieces on now: no lock held while it does.
            Piece piece = piece_;
            unwritten_ += bytes.size();
            held.unlock();
            if (!piece(bytes)) abandon();
            return;
        }
        arrived_ += bytes.size();
        if (over_limit_locked()) {
            ReadDone failed = std::exchange(waiting_, nullptr);
            Complete complete = std::exchange(complete_, nullptr);
            std::string error = *error_;
            held.unlock();
            if (failed) failed(norvu::fail(error));
            if (complete) complete(norvu::fail(error));
            return;
        }
        // For example, 10 bytes for a waiting 4-byte span: 4 are copied and reported, 6 stay in
        // buffer_.
        if (waiting_) {
            // Straight into the waiting reader's buffer; only the rest is kept.
            count = std::min(bytes.size(), waiting_into_.size());
            std::memcpy(waiting_into_.data(), bytes.data(), count);
            bytes.remove_prefix(count);
            done = std::move(waiting_);
            waiting_ = nullptr;
        }
        buffer_.append(bytes);
    }
    if (done) done(count);
}

void BodyStream::finish() {
    ReadDone done;
    Complete complete;
    End end;
    std::string whole;
    {
        std::lock_guard held(mutex_);
        if (ended_ || error_) return;
        ended_ = true;
        // While drain() still hands over what had arrived, it tells the end.
        if (!flushing_) end = std::exchange(end_, nullptr);
        done = std::move(waiting_);
        waiting_ = nullptr;
        complete = std::move(complete_);
        complete_ = nullptr;
        if (complete) whole = std::move(buffer_);
    }
    // A waiting read given 0 learns the body ended.
    if (done) done(std::size_t{0});
    if (complete) complete(std::move(whole));
    if (end) end({});
}

void BodyStream::fail(std::string error) {
    ReadDone done;
    Complete complete;
    End end;
    std::function<void()> go_on;
    {
        std::lock_guard held(mutex_);
        if (ended_ || error_) return;
        error_ = error;
        // An error makes room_locked() true, so a stored go_on is handed out here.
        go_on = take_go_on_locked();
        // While drain() still hands over what had arrived, it tells the end.
        if (!flushing_) end = std::exchange(end_, nullptr);
        buffer_.clear();
        buffer_.shrink_to_fit();
        done = std::move(waiting_);
        waiting_ = nullptr;
        complete = std::move(complete_);
        complete_ = nullptr;
    }
    if (done) done(norvu::fail(error));
    if (complete) complete(norvu::fail(error));
    if (end) end(norvu::fail(error));
    if (go_on) go_on();
}

void BodyStream::read(std::span<std::uint8_t> into, ReadDone done) {
    ReadResult result;
    {
        std::lock_guard held(mutex_);
        // Marking the memory reader before over_limit_locked lets bytes that came earlier trip the
        // limit now.
        memory_reader_ = true;
        claim_locked();
        over_limit_locked();
        if (error_) {
            result = norvu::fail(*error_);
        } else if (taken_ < buffer_.size() || ended_ || into.empty()) {
            result = take_locked(into);
        } else {
            // The span and callback stay until append, finish or fail calls them, or cancel_read
            // takes them back.
            waiting_into_ = into;
            waiting_ = std::move(done);
            return;
        }
    }
    done(std::move(result));
}

BodyStream::ReadDone BodyStream::cancel_read() {
    std::lock_guard held(mutex_);
    // The callback is returned, not called, so the caller deals with it outside the lock.
    ReadDone done = std::move(waiting_);
    waiting_ = nullptr;
    return done;
}

void BodyStream::when_complete(Complete done) {
    Result<std::string> result;
    {
        std::lock_guard held(mutex_);
        memory_reader_ = true;
        claim_locked();
        over_limit_locked();
        if (error_) {
            result = norvu::fail(*error_);
        } else if (ended_) {
            // When some bytes were taken only the unread rest is copied; otherwise the buffer is
            // moved out.
            result = taken_ == 0 ? std::move(buffer_) : buffer_.substr(taken_);
            buffer_.clear();
            taken_ = 0;
        } else {
            complete_ = std::move(done);
            return;
        }
    }
    done(std::move(result));
}

void BodyStream::drain(Piece piece, End end, std::size_t max_unwritten) {
    std::unique_lock held(mutex_);
    piece_ = piece;
    end_ = std::move(end);
    max_unwritten_ = max_unwritten;
    // flushing_ makes append buffer instead of calling the handler, so this loop's backlog goes
    // out before anything newer.
    flushing_ = true;
    claim_locked();
    // What arrives meanwhile is kept and handed over in the next round.
    for (;;) {
        if (abandoned_) {
            flushing_ = false;
            end_ = nullptr;
            return;
        }
        // drain tells `end` itself here because finish and fail skipped it while flushing_ was
        // set.
        if (error_ || (ended_ && taken_ == buffer_.size())) {
            flushing_ = false;
            End told = std::exchange(end_, nullptr);
            Result<void> outcome;
            if (error_) outcome = norvu::fail(*error_);
            held.unlock();
            if (told) told(std::move(outcome));
            return;
        }
        // Clearing flushing_ under the lock that found buffer_ empty means no appended byte is
        // left unhanded.
        if (taken_ == buffer_.size()) {
            flushing_ = false;
            return;
        }
        // The backlog is taken and buffer_ reset before unlocking, so append can keep buffering
        // meanwhile.
        std::string backlog = taken_ == 0 ? std::move(buffer_) : buffer_.substr(taken_);
        buffer_.clear();
        taken_ = 0;
        unwritten_ += backlog.size();
        held.unlock();
        if (!piece(backlog)) {
            abandon();
            return;
        }
        held.lock();
    }
}

void BodyStream::abandon() {
    std::function<void()> go_on;
    {
        std::lock_guard held(mutex_);
        // abandoned_ makes room_locked() true, so a waiting append wakes and returns at its
        // re-check.
        abandoned_ = true;
        piece_ = nullptr;
        end_ = nullptr;
        buffer_.clear();
        buffer_.shrink_to_fit();
        taken_ = 0;
        go_on = take_go_on_locked();
    }
    room_.notify_all();
    if (go_on) go_on();
}

void BodyStream::written(std::size_t bytes) {
    std::function<void()> go_on;
    {
        std::lock_guard held(mutex_);
        // Clamped at zero: reporting more than was handed never wraps.
        unwritten_ -= std::min(bytes, unwritten_);
        go_on = take_go_on_locked();
    }
    room_.notify_all();
    if (go_on) go_on();
}

bool BodyStream::has_room() {
    std::lock_guard held(mutex_);
    return room_locked();
}

void BodyStream::when_room(std::function<void()> go_on) {
    {
        std::lock_guard held(mutex_);
        if (!room_locked()) {
            // Kept for whoever makes room next; a later call replaces it.
            go_on_ = std::move(go_on);
            return;
        }
    }
    go_on();
}

bool BodyStream::room_locked() const {
    if (abandoned_ || error_ || released_ || ended_) return true;
    // Unclaimed, there is room only while unread bytes stay under hold_: with hold_ 64 KiB and 64
    // KiB buffered, append waits.
    if (!claimed_) return buffer_.size() - taken_ < hold_;
    // A memory reader sets no bound; a drain bounds unwritten plus buffered bytes: max 1 MiB, 900
    // KiB unwritten and 200 KiB buffered waits.
    return !piece_ || unwritten_ + (buffer_.size() - taken_) < max_unwritten_;
}

std::function<void()> BodyStream::take_go_on_locked() {
    // The callback leaves only when room is there, so it never runs while an append would still
    // wait.
    if (!go_on_ || !room_locked()) return nullptr;
    return std::exchange(go_on_, nullptr);
}

void BodyStream::claim_locked() {
    claimed_ = true;
    room_.notify_all();
}

}  // namespace norvu::platform
