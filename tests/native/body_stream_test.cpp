/*
 * Tests BodyStream, a body a producer fills with append() and ends with finish() or fail(). A
 * consumer takes it by read() calls answered through callbacks, by when_complete() for the whole
 * body in memory, or by drain() handing over pieces as they come. Passing limit_memory() fails and
 * abandons a memory taker's body, after which appends are dropped; drains ignore that limit but
 * can hold the producer back through a backlog governed by written(), has_room(), when_room() and
 * release_hold(). hold_unclaimed() bounds what is kept while nobody takes the body. Producers
 * often run on another thread.
 */
#include "platform/body_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>
#include <thread>

using norvu::platform::BodyStream;

namespace {

// Adding i >> 8 and masking to a byte makes consecutive 256-byte blocks differ, so a misplaced
// piece changes the result.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 8)) & 255);
    return bytes;
}

// Reads to the end as a scheme loader does, one read at a time, each waiting
// for the producer when nothing is there; the bytes, or the error.
norvu::Result<std::string> read_all(BodyStream& body, std::size_t chunk) {
    std::string got;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        std::promise<BodyStream::ReadResult> answer;
        body.read(buffer, [&](BodyStream::ReadResult result) { answer.set_value(std::move(result)); });
        auto result = answer.get_future().get();
        if (!result) return norvu::fail(result.error());
        if (*result == 0) return got;
        got.append(reinterpret_cast<const char*>(buffer.data()), *result);
    }
}

// Appends `bytes` from another thread in pieces of `piece`, then ends it.
std::thread produce(BodyStream& body, std::string bytes, std::size_t piece, std::optional<std::string> cut = {}) {
    return std::thread([&body, bytes = std::move(bytes), piece, cut] {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            body.append(std::string_view(bytes).substr(at, piece));
            if (at % (piece * 8) == 0) std::this_thread::yield();
        }
        cut ? body.fail(*cut) : body.finish();
    });
}

}  // namespace

TEST(BodyStream, ReadersGetTheWholeBodyByteExactWhateverThePieces) {
    const std::string bytes = pattern(3 * 1024 * 1024 + 7);
    // Writes smaller and larger than reads, and a reader behind the producer.
    for (auto [piece, chunk] : {std::pair<std::size_t, std::size_t>{16384, 8192}, {1000, 65536}, {8192, 8192}}) {
        BodyStream body;
        auto producer = produce(body, bytes, piece);
        auto got = read_all(body, chunk);
        producer.join();
        ASSERT_TRUE(got) << got.error();
        EXPECT_TRUE(*got == bytes) << piece << "/" << chunk << ": " << got->size() << " bytes";
    }
    // The last read found the end; reading on keeps finding it.
    BodyStream ended;
    ended.finish();
    EXPECT_EQ(read_all(ended, 10), std::string());
}

TEST(BodyStream, ABodyCutShortFailsTheReadAndTheWholeNeverEnds) {
    BodyStream body;
    // 1 MiB in 16 KiB pieces, then a failure instead of an end; the read loop must return that
    // failure, not a short body.
    auto producer = produce(body, pattern(1 << 20), 16384, "error sending request: Transferred a partial file");
    auto got = read_all(body, 8192);
    producer.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "error sending request: Transferred a partial file");
    // Bytes already here are not handed out after the cut either.
    BodyStream cut;
    // Three bytes are held before the failure, yet even the first read after it gets the error,
    // not "ab".
    cut.append("abc");
    cut.fail("cut");
    EXPECT_EQ(read_all(cut, 2), norvu::Result<std::string>(norvu::fail("cut")));
    std::optional<norvu::Result<std::string>> whole;
    // Asked for after the failure, the whole is answered at once, before when_complete returns,
    // with the same error.
    cut.when_complete([&](norvu::Result<std::string> result) { whole = std::move(result); });
    EXPECT_EQ(whole, norvu::Result<std::string>(norvu::fail("cut")));
}

TEST(BodyStream, TheWholeBodyWaitsForTheEnd) {
    BodyStream body;
    std::optional<norvu::Result<std::string>> whole;
    body.append("ab");
    // The whole includes bytes appended before and after the request, and comes only inside
    // finish().
    body.when_complete([&](norvu::Result<std::string> result) { whole = std::move(result); });
    body.append("cd");
    EXPECT_FALSE(whole);
    body.finish();
    EXPECT_EQ(whole, norvu::Result<std::string>("abcd"));
}

TEST(BodyStream, AWaitingReadCanBeTakenBackAndAnAbandonedBodyTakesNothingMore) {
    BodyStream body;
    std::vector<std::uint8_t> buffer(4);
    bool called = false;
    body.read(buffer, [&](BodyStream::ReadResult) { called = true; });
    // cancel_read hands back the waiting read, whose callback then never runs even when bytes
    // come; with nothing waiting it returns a false value.
    auto waiting = body.cancel_read();
    ASSERT_TRUE(waiting);
    body.append("late");
    EXPECT_FALSE(called);
    EXPECT_FALSE(body.cancel_read());

    EXPECT_FALSE(body.abandoned());
    // After abandon the body keeps nothing: "late", already held, is gone, and "more" and the
    // finish are ignored, so a read finds an empty end.
    body.abandon();
    EXPECT_TRUE(body.abandoned());
    body.append("more");
    body.finish();
    EXPECT_EQ(read_all(body, 4), std::string());
}

namespace {

// Drains `body` into a string; the end's outcome comes through the future.
struct Drained {
    std::string got;
    int ends = 0;
    std::promise<norvu::Result<void>> end;
    // The piece callback refuses once the total reaches fail_after, which abandons the body; ends
    // counts end calls, because a second set_value on the promise would throw.
    void attach(BodyStream& body, std::size_t fail_after = SIZE_MAX) {
        body.drain(
            [this, fail_after](std::string_view piece) {
                got.append(piece);
                return got.size() < fail_after;
            },
            [this](norvu::Result<void> outcome) {
                ++ends;
                end.set_value(std::move(outcome));
            });
    }
};

}  // namespace

TEST(BodyStream, ADrainGetsWhatArrivedAndWhatComesInOrderThenTheEnd) {
    const std::string bytes = pattern(2 * 1024 * 1024 + 3);
    for (std::optional<std::string> cut :
         {std::optional<std::string>(), std::optional<std::string>("connection reset")}) {
        BodyStream body;
        // 1000 bytes are held when the drain attaches while another thread appends 4096-byte
        // pieces; the drain must give the backlog, then the rest in order, then one end carrying
        // the failure text when cut.
        body.append(std::string_view(bytes).substr(0, 1000));
        Drained drained;
        // Attached while the producer is running: the backlog, then the rest.
        auto producer = std::thread([&] {
            for (std::size_t at = 1000; at < bytes.size(); at += 4096)
                body.append(std::string_view(bytes).substr(at, 4096));
            cut ? body.fail(*cut) : body.finish();
        });
        drained.attach(body);
        producer.join();
        auto outcome = drained.end.get_future().get();
        EXPECT_EQ(drained.ends, 1);
        if (cut) {
            EXPECT_EQ(outcome, norvu::Result<void>(norvu::fail(*cut)));
            continue;
        }
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_TRUE(drained.got == bytes) << drained.got.size() << " bytes";
    }
    // A body that ended (or failed) before the drain: told at once.
    BodyStream ended;
    ended.append("abc");
    ended.finish();
    Drained late;
    late.attach(ended);
    EXPECT_EQ(late.got, "abc");
    EXPECT_TRUE(late.end.get_future().get());
}

TEST(BodyStream, APieceRefusedAbandonsTheBodyAndItsEndIsNeverTold) {
    BodyStream body;
    Drained drained;
    // With fail_after 4, "ab" makes 2 and is accepted; "cdef" makes 6 and is handed over but
    // refused, which abandons the body, so "gh" and the failure reach nobody.
    drained.attach(body, 4);
    body.append("ab");
    EXPECT_FALSE(body.abandoned());
    body.append("cdef");
    EXPECT_TRUE(body.abandoned());
    body.append("gh");
    body.fail("Request canceled");
    EXPECT_EQ(drained.got, "abcdef");
    EXPECT_EQ(drained.ends, 0);
}

TEST(BodyStream, AnEndWhileTheBacklogIsHandedOverIsToldAfterIt) {
    for (bool cut : {false, true}) {
        // The piece callback itself appends and ends the body, and the end must be told once,
        // after that callback returns. When finished, " and more" still comes as a piece; when
        // failed, it is dropped and only the error follows.
        BodyStream body;
        body.append("backlog");
        std::string got;
        std::optional<norvu::Result<void>> told;
        int ends = 0;
        // The producer ends the body while drain() is still handing over what had come.
        body.drain(
            [&](std::string_view piece) {
                got.append(piece);
                body.append(" and more");
                cut ? body.fail("connection reset") : body.finish();
                return true;
            },
            [&](norvu::Result<void> outcome) {
                ++ends;
                told = std::move(outcome);
            });
        EXPECT_EQ(ends, 1) << cut;
        ASSERT_TRUE(told);
        EXPECT_EQ(told->has_value(), !cut);
        EXPECT_EQ(got, cut ? "backlog" : "backlog and more");
    }
}

TEST(BodyStream, AMemoryReaderPastTheLimitFailsKeepsNothingAndStopsTheProducer) {
    const std::string limit_error = "the response body is larger than its limit of 1024 bytes";
    // The limit passed while a reader waits, before the first read, and before the whole body is asked for.
    for (int reader : {0, 1, 2}) {
        SCOPED_TRACE(reader);
        BodyStream body;
        body.limit_memory(1024);
        std::optional<std::string> failed;
        if (reader == 0) {
            auto producer = produce(body, pattern(4096), 100);
            auto got = read_all(body, 64);
            producer.join();
            failed = got ? std::nullopt : std::optional(got.error());
        } else {
            body.append(pattern(1000));
            body.append(pattern(100));  // nobody reads into memory yet: still held
            EXPECT_FALSE(body.abandoned());
            if (reader == 1) {
                auto got = read_all(body, 64);
                failed = got ? std::nullopt : std::optional(got.error());
            } else {
                body.when_complete([&](norvu::Result<std::string> whole) {
                    failed = whole ? std::nullopt : std::optional(whole.error());
                });
            }
        }
        EXPECT_EQ(failed, limit_error);
        // The producer is told to stop; what it still sends is not taken.
        EXPECT_TRUE(body.abandoned());
        body.append("more");
        EXPECT_EQ(read_all(body, 64).error(), limit_error);
    }
}

TEST(BodyStream, AtTheLimitOrDrainedTheBodyComesWhole) {
    const std::string bytes = pattern(4096);
    BodyStream at_limit;
    // The limit is inclusive: 4096 bytes against a limit of 4096 come through whole.
    at_limit.limit_memory(bytes.size());
    auto producer = produce(at_limit, bytes, 100);
    auto got = read_all(at_limit, 64);
    producer.join();
    EXPECT_EQ(got, bytes);

    // A drain writes out as it comes: no limit.
    BodyStream drained;
    // 2048 bytes, twice the memory limit, are held before the drain attaches, yet the drain gets
    // all 4096 bytes and a good end.
    drained.limit_memory(1024);
    drained.append(std::string_view(bytes).substr(0, 2048));
    std::string written;
    bool ended = false;
    drained.drain(
        [&](std::string_view piece) {
            written.append(piece);
            return true;
        },
        [&](norvu::Result<void> end) { ended = end.has_value(); });
    drained.append(std::string_view(bytes).substr(2048));
    drained.finish();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(written == bytes);
}

TEST(BodyStream, AnUntakenBodyHoldsItsProducerBackUntilSomeoneTakesIt) {
    const std::string bytes = pattern(4096);
    enum class Taker { drain, read, abandon };
    for (Taker taker : {Taker::drain, Taker::read, Taker::abandon}) {
        SCOPED_TRACE(static_cast<int>(taker));
        BodyStream body;
        body.limit_memory(1024);
        // Hold and memory limit are both 1024 bytes, so what is held while unclaimed already
        // passes what a memory reader may take.
        body.hold_unclaimed(1024);
        std::atomic<std::size_t> offered{0};
        std::thread producer([&] {
            for (std::size_t at = 0; at < bytes.size(); at += 100) {
                auto piece = std::string_view(bytes).substr(at, 100);
                body.append(piece);
                offered += piece.size();
            }
            body.finish();
        });
        // Eleven pieces are kept (the first past the hold included); the
        // twelfth waits however long nobody comes.
        while (offered < 1100) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(offered, 1100u);
        // Every way of taking the body frees the producer: a drain gets all 4096 bytes, a read
        // fails on the memory limit and abandons the body, and abandon drops the rest; in each
        // case all 4096 bytes end up offered.
        if (taker == Taker::drain) {
            std::string written;
            std::promise<bool> ended;
            body.drain(
                [&](std::string_view piece) {
                    written.append(piece);
                    return true;
                },
                [&](norvu::Result<void> end) { ended.set_value(end.has_value()); });
            EXPECT_TRUE(ended.get_future().get());
            EXPECT_TRUE(written == bytes);
        } else if (taker == Taker::read) {
            EXPECT_EQ(read_all(body, 64).error(), "the response body is larger than its limit of 1024 bytes");
        } else {
            body.abandon();
        }
        producer.join();
        EXPECT_EQ(offered, bytes.size());
    }
}

namespace {

// A drain whose reader writes only when told: what it was handed, piece by piece.
struct SlowReader {
    std::mutex mutex;
    std::vector<std::string> pieces;
    std::promise<norvu::Result<void>> end;
    std::size_t handed() {
        std::lock_guard held(mutex);
        return pieces.size();
    }
    void attach(BodyStream& body, std::size_t backlog) {
        body.drain(
            [this](std::string_view piece) {
                std::lock_guard held(mutex);
                pieces.emplace_back(piece);
                return true;
            },
            [this](norvu::Result<void> outcome) { end.set_value(std::move(outcome)); }, backlog);
    }
};

// Yields until done() holds or ten seconds pass, so a hang ends as a failed expectation, not a
// stuck test.
void wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace

TEST(BodyStream, ADrainsBacklogHoldsTheProducerBackUntilItsReaderHasWrittenEnough) {
    const std::size_t mib = 1u << 20;
    const std::string bytes = pattern(10 * mib);
    BodyStream body;
    SlowReader reader;
    // Ten 1 MiB pieces against a 3 MiB backlog: three are handed over, and with none reported
    // written the fourth append waits.
    reader.attach(body, 3 * mib);
    std::atomic<std::size_t> appended{0};
    std::thread producer([&] {
        for (std::size_t at = 0; at < bytes.size(); at += mib) {
            body.append(std::string_view(bytes).substr(at, mib));
            ++appended;
        }
        body.finish();
    });
    // Three pieces out and none written: the fourth waits, however long.
    wait_until([&] { return reader.handed() == 3; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reader.handed(), 3u);
    EXPECT_EQ(appended, 3u);
    EXPECT_FALSE(body.has_room());
    // A producer on an event loop is told once there is room, by the reader that made it.
    bool told = false;
    // The when_room callback runs inside written(), once reporting one MiB makes room.
    body.when_room([&] { told = true; });
    EXPECT_FALSE(told);
    body.written(mib);
    EXPECT_TRUE(told);
    // Writing as it comes, the rest goes through whole.
    for (std::size_t written = 1; written < 10; ++written) {
        wait_until([&] { return reader.handed() > written; });
        body.written(mib);
    }
    producer.join();
    EXPECT_TRUE(reader.end.get_future().get());
    std::string got;
    for (const auto& piece : reader.pieces) got += piece;
    EXPECT_TRUE(got == bytes);
}

TEST(BodyStream, AProducerHeldBackByADrainGoesOnWhenTheBodyIsAbandonedOrReleased) {
    for (bool abandon : {true, false}) {
        BodyStream body;
        SlowReader reader;
        // The first 1024-byte piece fills the backlog, so later appends wait. Abandon lets the
        // producer go on with its pieces dropped, leaving 1 handed over; release_hold lifts the
        // backlog, so all 5 are handed over. Either way the waiting when_room callback is told and
        // there is room again.
        reader.attach(body, 1024);
        body.append(std::string(1024, 'a'));
        bool told = false;
        body.when_room([&] { told = true; });
        std::thread producer([&] {
            for (int i = 0; i < 4; ++i) body.append(std::string(1024, 'b'));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(told);
        abandon ? body.abandon() : body.release_hold();
        producer.join();
        EXPECT_TRUE(told);
        EXPECT_TRUE(body.has_room());
        EXPECT_EQ(reader.handed(), abandon ? 1u : 5u);
    }
}
