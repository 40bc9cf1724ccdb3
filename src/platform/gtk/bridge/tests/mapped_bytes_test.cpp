/*
 * Tests sealed memfds that hold body bytes. sealed_memfd copies a string into a memfd and seals
 * it. map_sealed maps a descriptor only when it has the shrink, grow and write seals, is not empty
 * and fits a given cap. MemfdWriter lets a caller write into a memfd that can grow, then seal it
 * at the written length. MappedBodies keeps mappings under hex ids until each is taken once, and
 * accepts at most k_max_waiting of them. Each mapping taken here is handed back with unmap.
 */
#include "platform/gtk/bridge/mapped_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/gtk/bridge/bridge_protocol.hpp"

namespace norvu::platform::gtk {
namespace {

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The formula repeats every 256 bytes, and the i >> 8 term shifts each 256-byte block, so a
    // misplaced block or page shows up as a mismatch.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 8)) & 255);
    return bytes;
}

// Copies the mapped bytes into a string for comparison.
std::string contents(const Mapping& mapping) { return {static_cast<const char*>(mapping.data), mapping.size}; }

TEST(MappedBytes, SealedMemfdHoldsTheBytesAndCannotChange) {
    // Three pages and 17 bytes, so the last page is only partly filled.
    std::string bytes = pattern(3 * 4096 + 17);
    auto fd = sealed_memfd(bytes);
    ASSERT_TRUE(fd) << fd.error();
    struct stat info {};
    ASSERT_EQ(fstat(fd->get(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), bytes.size());
    // All four seals must be set; any other seal bits are masked out.
    int seals = fcntl(fd->get(), F_GET_SEALS);
    EXPECT_EQ(seals & (F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE),
              F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    // Neither the size nor the bytes can be changed by whoever holds it.
    EXPECT_NE(ftruncate(fd->get(), 1), 0);
    EXPECT_NE(pwrite(fd->get(), "x", 1, 0), 1);
    // With the write seal, a shared writable mapping is refused too.
    EXPECT_EQ(mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd->get(), 0), MAP_FAILED);

    auto mapping = map_sealed(fd->get(), bytes.size());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(contents(*mapping), bytes);
    unmap(*mapping);
    // An empty string gives no memfd.
    EXPECT_FALSE(sealed_memfd(""));
}

TEST(MappedBytes, MapRefusesWhatIsNotASealedBodyWithinTheCap) {
    auto sealed = sealed_memfd(pattern(100));
    ASSERT_TRUE(sealed);
    // The second argument is a cap: a 100-byte body is refused under a 99-byte cap, and -1 is no
    // descriptor.
    EXPECT_FALSE(map_sealed(sealed->get(), 99));  // over the cap
    EXPECT_FALSE(map_sealed(-1, 1000));

    // A memfd that could still shrink under the reader.
    UniqueFd open(memfd_create("open", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_GE(open.get(), 0);
    ASSERT_EQ(ftruncate(open.get(), 100), 0);
    EXPECT_FALSE(map_sealed(open.get(), 1000));
    ASSERT_EQ(fcntl(open.get(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_WRITE), 0);
    EXPECT_FALSE(map_sealed(open.get(), 1000));
    ASSERT_EQ(fcntl(open.get(), F_ADD_SEALS, F_SEAL_SHRINK), 0);
    auto taken = map_sealed(open.get(), 1000);  // all three: taken
    ASSERT_TRUE(taken);
    unmap(*taken);

    // Sealed but empty.
    UniqueFd empty(memfd_create("empty", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_EQ(fcntl(empty.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
    // Even with all three seals, a zero-length memfd is refused.
    EXPECT_FALSE(map_sealed(empty.get(), 1000));
}

TEST(MappedBytes, WriterGrowsKeepingWhatWasWrittenAndSealsTheWrittenLength) {
    std::string bytes = pattern(10000);
    // grow(16384) keeps the first 4096 bytes written, and seal(10000) fixes the length at what was
    // written, not at the room's 16384.
    auto writer = MemfdWriter::create(4096);
    ASSERT_TRUE(writer) << writer.error();
    std::memcpy(writer->room().data(), bytes.data(), 4096);
    ASSERT_TRUE(writer->grow(16384));
    ASSERT_EQ(writer->room().size(), 16384u);
    std::memcpy(writer->room().data() + 4096, bytes.data() + 4096, bytes.size() - 4096);
    auto fd = writer->seal(bytes.size());
    ASSERT_TRUE(fd) << fd.error();
    auto mapping = map_sealed(fd->get(), 1u << 20);
    ASSERT_TRUE(mapping);
    EXPECT_EQ(contents(*mapping), bytes);
    unmap(*mapping);

    auto unused = MemfdWriter::create(4096);
    ASSERT_TRUE(unused);
    // grow to the same size, sealing nothing, creating with size 0 and sealing past capacity each
    // fail.
    EXPECT_FALSE(unused->grow(4096));  // not bigger
    EXPECT_FALSE(unused->seal(0));     // nothing written is no body
    EXPECT_FALSE(MemfdWriter::create(0));
    auto over = MemfdWriter::create(10);
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->seal(11));  // more than it holds
}

TEST(MappedBytes, BodyIdsAreLowercaseHexOfAFixedRange) {
    auto id = make_body_id();
    ASSERT_TRUE(id);
    EXPECT_TRUE(valid_body_id(*id));
    EXPECT_NE(*id, *make_body_id());
    struct Case {
        std::string id;
        bool valid;
    };
    // A valid id is 32 to 64 characters of 0-9 and a-f; 31 or 65 characters, upper case, 'g', '/'
    // and the empty string are refused.
    for (const Case& c :
         {Case{std::string(32, 'a'), true}, Case{std::string(64, '0'), true}, Case{std::string(31, 'a'), false},
          Case{std::string(65, 'a'), false}, Case{std::string(31, 'a') + "A", false},
          Case{std::string(31, 'a') + "g", false}, Case{"", false}, Case{std::string(31, 'a') + "/", false}}) {
        EXPECT_EQ(valid_body_id(c.id), c.valid) << c.id;
    }
}

// Returns only the mapping of a fresh sealed body of `size` pattern bytes, mapped with a cap equal
// to its size.
Mapping body_of(std::size_t size) {
    auto fd = sealed_memfd(pattern(size));
    return *map_sealed(fd->get(), size);
}

TEST(MappedBytes, EachBodyIsTakenOnceByItsIdAndFewWait) {
    MappedBodies bodies;
    std::string first(32, 'a');
    ASSERT_TRUE(bodies.put(first, body_of(10)));
    // put keeps the first body under an id and refuses a second; a malformed id is refused, and an
    // unknown id gives nothing.
    EXPECT_FALSE(bodies.put(first, body_of(20)));  // an id in use is not replaced
    EXPECT_FALSE(bodies.put("not-an-id", body_of(10)));
    EXPECT_FALSE(bodies.take(std::string(32, 'b')));

    auto taken = bodies.take(first);
    ASSERT_TRUE(taken);
    EXPECT_EQ(contents(*taken), pattern(10));
    unmap(*taken);
    EXPECT_FALSE(bodies.take(first));  // once

    // Ids of 32 'c' characters plus decimal digits stay lower-case hex within 64 characters; once
    // k_max_waiting are held, the next put is refused, and clear empties the store so an id put
    // earlier can no longer be taken.
    for (std::size_t i = 0; i < MappedBodies::k_max_waiting; ++i)
        ASSERT_TRUE(bodies.put(std::string(32, 'c') + std::to_string(i), body_of(10)));
    EXPECT_FALSE(bodies.put(std::string(32, 'd'), body_of(10)));
    EXPECT_EQ(bodies.waiting(), MappedBodies::k_max_waiting);
    bodies.clear();
    EXPECT_EQ(bodies.waiting(), 0u);
    EXPECT_FALSE(bodies.take(std::string(32, 'c') + "0"));
}

}  // namespace
}  // namespace norvu::platform::gtk
