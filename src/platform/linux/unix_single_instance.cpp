#include "platform/linux/unix_single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <system_error>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/dirs.hpp"

namespace norvu::platform {
namespace linux {
namespace {

constexpr uint32_t k_max_message = 1 << 20;
constexpr auto k_handover_timeout = std::chrono::seconds(5);

std::string error_text(const std::string& what) { return what + ": " + std::strerror(errno); }

bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool write_all(int fd, const char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (!wait_for(fd, POLLOUT, deadline)) return false;
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (!wait_for(fd, POLLIN, deadline)) return false;
        ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Result<void> hand_over(const std::string& socket_path, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& startup_id) {
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) return fail("socket path too long: " + socket_path);
    std::string message = nlohmann::json{{"args", args}, {"cwd", cwd}, {"startupId", startup_id}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto deadline = std::chrono::steady_clock::now() + k_handover_timeout;
    // The running instance may be a moment from listening (it holds the lock
    // first), or its backlog may be full with other launches: try again until
    // the deadline, never wait on it without one.
    for (;;) {
        UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) return fail(error_text("socket"));
        if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            uint32_t size = static_cast<uint32_t>(message.size());
            char ack = 0;
            bool done = write_all(fd.get(), reinterpret_cast<const char*>(&size), sizeof size, deadline) &&
                        write_all(fd.get(), message.data(), message.size(), deadline) &&
                        read_all(fd.get(), &ack, 1, deadline);
            if (done && ack == 'k') return {};
            return fail("the running instance did not answer");
        }
        fd.reset();
        if (std::chrono::steady_clock::now() >= deadline) return fail(error_text("connect " + socket_path));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

UnixSingleInstance::UnixSingleInstance(UniqueFd lock_fd, UniqueFd listen_fd, UniqueFd wake_read, UniqueFd wake_write,
                                       std::string socket_path)
    : lock_fd_(std::move(lock_fd)),
      listen_fd_(std::move(listen_fd)),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)),
      socket_path_(std::move(socket_path)) {
    listener_ = std::thread([this] { serve(); });
}

Result<InstanceClaim> UnixSingleInstance::acquire(const std::string& folder, const std::string& name,
                                                  const std::vector<std::string>& args, const std::string& cwd,
                                                  const std::string& startup_id) {
    std::string lock_path = folder + "/" + name + ".lock";
    std::string socket_path = folder + "/" + name + ".sock";

    UniqueFd lock_fd(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_fd) return fail(error_text(lock_path));
    if (flock(lock_fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return fail(error_text(lock_path));
        lock_fd.reset();
        NORVU_TRY(hand_over(socket_path, args, cwd, startup_id));
        return InstanceClaim{false, nullptr};
    }

    // We hold the lock, so any socket file left here is from a run that died.
    unlink(socket_path.c_str());
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) return fail("socket path too long: " + socket_path);
    UniqueFd listen_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listen_fd || bind(listen_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd.get(), SOMAXCONN) != 0) {
        return fail(error_text(socket_path));
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) return fail(error_text("pipe"));
    // Launches are answered from here on, however long the rest of start-up
    // takes; they wait for the callback in `pending_`.
    return InstanceClaim{
        true, std::unique_ptr<SingleInstance>(new UnixSingleInstance(
                  std::move(lock_fd), std::move(listen_fd), UniqueFd(wake[0]), UniqueFd(wake[1]), socket_path))};
}

Result<void> UnixSingleInstance::listen(Callback callback) {
    std::vector<Launch> waiting;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (callback_) return fail("already listening");
        callback_ = std::move(callback);
        waiting.swap(pending_);
    }
    for (auto& launch : waiting) deliver(callback_, std::move(launch));
    return {};
}

void UnixSingleInstance::deliver(const Callback& callback, Launch launch) {
    // Window work waits for the main thread; the listener must not.
    std::thread([callback, launch = std::move(launch)]() mutable {
        callback(std::move(launch.args), std::move(launch.cwd), std::move(launch.startup_id));
    }).detach();
}

void UnixSingleInstance::serve() {
    for (;;) {
        pollfd entries[2] = {{listen_fd_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[1].revents) return;
        UniqueFd fd(accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) continue;
        // Each launch is read and answered on its own thread: one that
        // connects and then stalls must not hold the launches behind it
        // past their deadlines.
        {
            std::lock_guard<std::mutex> held(mutex_);
            ++answering_;
        }
        try {
            std::thread([this, fd = std::move(fd)]() mutable { answer(std::move(fd)); }).detach();
        } catch (const std::system_error&) {
            // No thread: this launch goes unanswered and fails by its deadline.
            std::lock_guard<std::mutex> held(mutex_);
            --answering_;
        }
    }
}

void UnixSingleInstance::answer(UniqueFd fd) {
    Callback callback;
    Launch launch;
    bool read = false;
    {
        ucred peer{};
        socklen_t length = sizeof peer;
        bool same_user = getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
        auto deadline = std::chrono::steady_clock::now() + k_handover_timeout;
        uint32_t size = 0;
        std::string message;
        read = same_user && read_all(fd.get(), reinterpret_cast<char*>(&size), sizeof size, deadline) &&
               size <= k_max_message;
        if (read) {
            message.resize(size);
            read = read_all(fd.get(), message.data(), size, deadline);
        }
        if (read) {
            auto parsed = nlohmann::json::parse(message, nullptr, false);
            read = parsed.is_object() && parsed["args"].is_array() && parsed["cwd"].is_string();
            if (read) {
                for (const auto& arg : parsed["args"]) {
                    if (arg.is_string()) launch.args.push_back(arg.get<std::string>());
                }
                launch.cwd = parsed["cwd"].get<std::string>();
                if (auto id = parsed.find("startupId"); id != parsed.end() && id->is_string()) {
                    launch.startup_id = id->get<std::string>();
                }
            }
        }
        if (read) {
            char ack = 'k';
            write_all(fd.get(), &ack, 1, deadline);
        }
        fd.reset();
    }
    if (read) {
        std::lock_guard<std::mutex> held(mutex_);
        if (callback_)
            callback = callback_;
        else
            pending_.push_back(std::move(launch));
    }
    if (callback) deliver(callback, std::move(launch));
    std::lock_guard<std::mutex> held(mutex_);
    --answering_;
    answered_.notify_all();
}

UnixSingleInstance::~UnixSingleInstance() {
    if (listener_.joinable()) {
        char wake = 'q';
        (void)!write(wake_write_.get(), &wake, 1);
        listener_.join();
    }
    // A launch still being answered uses our members; each is bounded by
    // its deadline.
    std::unique_lock<std::mutex> held(mutex_);
    answered_.wait(held, [this] { return answering_ == 0; });
    held.unlock();
    listen_fd_.reset();
    unlink(socket_path_.c_str());
}

}  // namespace linux

std::string launch_startup_id() {
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

Result<InstanceClaim> claim_single_instance(const std::string& name, const std::vector<std::string>& args,
                                            const std::string& cwd, const std::string& startup_id) {
    auto folder = NORVU_TRY(runtime_dir());
    return linux::UnixSingleInstance::acquire(folder, name, args, cwd, startup_id);
}

}  // namespace norvu::platform
