#include "platform/linux/random_token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace norvu::platform::linux {

Result<std::string> random_hex(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex.push_back(k_hex[byte >> 4]);
        hex.push_back(k_hex[byte & 0xf]);
    }
    return hex;
}

}  // namespace norvu::platform::linux
