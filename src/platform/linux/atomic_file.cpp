#include "platform/atomic_file.hpp"

#include "platform/linux/fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace norvu::platform {
namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Result<std::string> write_temporary_beside(const std::string& path, std::string_view bytes, unsigned mode) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + name + ".tmp-XXXXXX";
    linux::UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail(errno_text("cannot create a file in " + folder));
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string error = errno_text("cannot write " + temp);
            fd.reset();
            unlink(temp.c_str());
            return fail(error);
        }
        written += static_cast<size_t>(n);
    }
    if (fchmod(fd.get(), static_cast<mode_t>(mode)) != 0 || fsync(fd.get()) != 0 || fd.reset() != 0) {
        std::string error = errno_text("cannot flush " + temp);
        fd.reset();
        unlink(temp.c_str());
        return fail(error);
    }
    return temp;
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
    auto temp = NORVU_TRY(write_temporary_beside(path, bytes, mode));
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = errno_text("cannot replace " + path);
        unlink(temp.c_str());
        return fail(error);
    }
    // The rename itself must reach the disk too.
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    linux::UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) (void)fsync(dir.get());
    return {};
}

}  // namespace norvu::platform
