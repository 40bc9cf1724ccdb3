/*
 * Creates, fills, seals and maps memfds for bodies handed over as memory, and keeps each page's
 * waiting mappings by id. A writer goes through create, then grow if needed, then writes through
 * room(), then seal, which unmaps and leaves only the sealed descriptor. A reader checks the seals
 * and size with map_sealed before mapping read-only. MappedBodies owns each mapping until take
 * hands it on or clear unmaps it.
 */
#include "platform/gtk/bridge/mapped_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace norvu::platform::gtk {
namespace {

// F_SEAL_SEAL also stops any later change to this set of seals.
constexpr int k_seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

std::string error_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Result<MemfdWriter> MemfdWriter::create(std::size_t size) {
    // A zero length cannot be mapped, so empty bodies are turned away here instead of failing in
    // mmap.
    if (size == 0) return fail("an empty body has no mapping");
    // Sealing has to be allowed at creation for seal() to add seals later.
    UniqueFd fd(memfd_create("norvu-body", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0) return fail(error_text("memfd_create"));
    if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return fail(error_text("ftruncate"));
    void* room = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (room == MAP_FAILED) return fail(error_text("mmap"));
    return MemfdWriter(std::move(fd), room, size);
}

MemfdWriter::MemfdWriter(MemfdWriter&& other) noexcept
    : fd_(std::move(other.fd_)), room_(std::exchange(other.room_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemfdWriter::~MemfdWriter() {
    if (room_) munmap(room_, size_);
}

bool MemfdWriter::grow(std::size_t size) {
    if (!room_ || size <= size_) return false;
    if (ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) return false;
    // MREMAP_MAYMOVE may move the mapping, so a span taken from room() before growing no longer
    // points at it.
    void* moved = mremap(room_, size_, size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
    room_ = moved;
    size_ = size;
    return true;
}

Result<UniqueFd> MemfdWriter::seal(std::size_t length) {
    // A writable shared mapping would keep the write seal from being set.
    if (room_) munmap(std::exchange(room_, nullptr), size_);
    if (fd_.get() < 0) return fail("nothing to seal");
    if (length == 0 || length > size_) return fail("no bytes to seal");
    // Cuts off the spare room past the written bytes: 11 bytes of room holding 10 become a 10-byte
    // file.
    if (length < size_ && ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) return fail(error_text("ftruncate"));
    if (fcntl(fd_.get(), F_ADD_SEALS, k_seals) != 0) return fail(error_text("F_ADD_SEALS"));
    return std::move(fd_);
}

Result<UniqueFd> sealed_memfd(std::string_view bytes) {
    auto writer = NORVU_TRY(MemfdWriter::create(bytes.size()));
    std::memcpy(writer.room().data(), bytes.data(), bytes.size());
    return writer.seal(bytes.size());
}

std::optional<Mapping> map_sealed(int fd, std::size_t cap) {
    if (fd < 0) return std::nullopt;
    int seals = fcntl(fd, F_GET_SEALS);
    constexpr int k_needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    // The reader needs the contents and size fixed while they are mapped; F_SEAL_SEAL is not
    // required here.
    if (seals < 0 || (seals & k_needed) != k_needed) return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // The size is bounded before mapping, so an empty file or one larger than `cap` is never
    // mapped.
    if (info.st_size <= 0 || static_cast<std::size_t>(info.st_size) > cap) return std::nullopt;
    auto size = static_cast<std::size_t>(info.st_size);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return std::nullopt;
    return Mapping{data, size};
}

void unmap(Mapping mapping) {
    if (mapping.data) munmap(mapping.data, mapping.size);
}

bool valid_body_id(std::string_view id) {
    if (id.size() < 32 || id.size() > 64) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool MappedBodies::put(const std::string& id, Mapping mapping) {
    // A refused mapping is unmapped here, so the caller gives up ownership whether put succeeds or
    // not.
    if (!valid_body_id(id) || bodies_.contains(id) || bodies_.size() >= k_max_waiting) {
        unmap(mapping);
        return false;
    }
    bodies_.emplace(id, mapping);
    return true;
}

std::optional<Mapping> MappedBodies::take(const std::string& id) {
    auto found = bodies_.find(id);
    if (found == bodies_.end()) return std::nullopt;
    Mapping mapping = found->second;
    // Erasing on take is what lets each id be taken only once.
    bodies_.erase(found);
    return mapping;
}

void MappedBodies::clear() {
    for (auto& [id, mapping] : bodies_) unmap(mapping);
    bodies_.clear();
}

}  // namespace norvu::platform::gtk
