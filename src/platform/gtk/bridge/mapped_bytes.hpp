#pragma once

// A response body handed to the web process as memory instead of a stream:
// the program writes it once into a sealed memfd, the web process maps that
// file and copies it once into the page's own Uint8Array. Kept free of GTK
// and WebKit: the program and the web process module both build it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/linux/fd.hpp"
#include "platform/result.hpp"

namespace norvu::platform::gtk {

using linux::UniqueFd;

// The name of the message that carries a body to the page, its reply, and
// the content type of the GET answer that names the body instead of holding
// it. The bootstrap asks for this road with k_mapped_header.
inline constexpr const char* k_mapped_message = "norvu.mapped-body";
inline constexpr const char* k_mapped_type = "application/x-norvu-mapped";
inline constexpr const char* k_mapped_header = "X-Norvu-Mapped";
// Handed to the web process module at start; a module of another build
// refuses to set itself up.
inline constexpr const char* k_mapped_protocol = "norvu-mapped-1";
// The bootstrap takes the function of this name from the page's window
// before any page script runs.
inline constexpr const char* k_mapped_take = "__norvuTakeMapped";

// A memfd of a fixed size, written through a shared mapping, then sealed
// against any change of its contents or size, so a reader that mapped it
// never sees it move. Empty bodies have no mapping and are refused.
class MemfdWriter {
public:
    static Result<MemfdWriter> create(std::size_t size);
    MemfdWriter(MemfdWriter&& other) noexcept;
    MemfdWriter& operator=(MemfdWriter&&) = delete;
    ~MemfdWriter();
    std::span<std::uint8_t> room() const { return {static_cast<std::uint8_t*>(room_), size_}; }
    // Makes the file and its room `size` bytes; what was written stays.
    bool grow(std::size_t size);
    // Unmaps, cuts the file to its first `length` bytes and seals it; the
    // writer is spent.
    Result<UniqueFd> seal(std::size_t length);

private:
    MemfdWriter(UniqueFd fd, void* room, std::size_t size) : fd_(std::move(fd)), room_(room), size_(size) {}
    UniqueFd fd_;
    void* room_ = nullptr;
    std::size_t size_ = 0;
};

// A sealed memfd holding `bytes`.
Result<UniqueFd> sealed_memfd(std::string_view bytes);

// A read-only mapping of a sealed memfd.
struct Mapping {
    void* data = nullptr;
    std::size_t size = 0;
};

// None unless `fd` is a memfd sealed against writes, shrinking and growing,
// holding between 1 byte and `cap` bytes.
std::optional<Mapping> map_sealed(int fd, std::size_t cap);
void unmap(Mapping mapping);

// A body id: 32 to 64 lowercase hex digits.
bool valid_body_id(std::string_view id);

// The bodies of one page waiting to be taken by its bridge: each id is
// taken once, an unknown or reused id gets nothing, and a page that leaves
// bodies untaken cannot pile up more than a few of them.
class MappedBodies {
public:
    static constexpr std::size_t k_max_waiting = 8;

    MappedBodies() = default;
    MappedBodies(const MappedBodies&) = delete;
    MappedBodies& operator=(const MappedBodies&) = delete;
    ~MappedBodies() { clear(); }

    // False (and `mapping` unmapped) for an invalid or known id, or when
    // too many wait already.
    bool put(const std::string& id, Mapping mapping);
    // The mapping, which the caller now owns, or none.
    std::optional<Mapping> take(const std::string& id);
    void clear();
    std::size_t waiting() const { return bodies_.size(); }

private:
    std::map<std::string, Mapping> bodies_;
};

}  // namespace norvu::platform::gtk
