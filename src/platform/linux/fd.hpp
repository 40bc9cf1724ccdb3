#pragma once

#include <unistd.h>

#include <utility>

namespace norvu::platform::linux {

// An owned file descriptor, closed when its owner goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor; answers close's result (0 when none was held).
    int reset(int fd = -1) {
        int closed = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = fd;
        return closed;
    }

private:
    int fd_ = -1;
};

}  // namespace norvu::platform::linux
