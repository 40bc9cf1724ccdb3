// Answers one page request, exactly once, from whichever thread the
// application answers on. The WebKit objects the answer goes to are held by
// `send`, which only ever runs (and is dropped) on the main thread. The
// script bridge and the bridge endpoint differ only in their `send`.

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/bridge/bridge_protocol.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/off_main.hpp"
#include "platform/gtk/bridge/parked_texts.hpp"

namespace norvu::platform::gtk {

class MainThreadResponder final : public Responder {
public:
    // Gets the reply text, or the raw result when `bytes` is true (only on a
    // road that takes bytes).
    using Send = std::function<void(std::string body, bool bytes)>;

    // Gets a body still arriving (a road that takes bytes as they come).
    using SendStream = std::function<void(std::shared_ptr<BodyStream> body, std::int64_t length)>;

    MainThreadResponder(std::shared_ptr<MainDispatcher> dispatcher, Send send, bool takes_bytes = false,
                        SendStream send_stream = nullptr)
        : dispatcher_(std::move(dispatcher)),
          send_(std::move(send)),
          send_stream_(std::move(send_stream)),
          takes_bytes_(takes_bytes) {}
    // A long reply text is parked in `parked` and the page is sent the
    // stand-in that names it.
    MainThreadResponder(std::shared_ptr<MainDispatcher> dispatcher, Send send, std::shared_ptr<ParkedTexts> parked)
        : dispatcher_(std::move(dispatcher)), send_(std::move(send)), takes_bytes_(false), parked_(std::move(parked)) {}
    ~MainThreadResponder() override { answer(error_reply("\"no answer\""), false); }

    void resolve(const std::string& json) override { answer(ok_reply(json), false); }
    void resolve_with_strings(JsonWithStrings value) override {
        if (!parked_) return resolve(joined_json(value));
        if (answered_.exchange(true)) return;
        auto pending = std::make_shared<Pending>(dispatcher_, std::move(send_), std::string());
        // Looking at the strings reads them whole: not on the main thread.
        auto park = [pending, parked = parked_, value = ok_reply(std::move(value))]() mutable {
            auto stub = park_strings(value, *parked);
            pending->body = stub ? std::move(*stub) : joined_json(value);
            // Moved into the task, so its last reference goes on the main thread.
            auto dispatcher = pending->dispatcher;
            dispatcher->post([pending = std::move(pending)] { pending->send(std::move(pending->body), false); });
        };
        if (dispatcher_->is_main_thread()) {
            run_off_main(std::move(park));
        } else {
            park();
        }
    }
    void reject(const std::string& json) override { answer(error_reply(json), false); }
    bool takes_bytes() const override { return takes_bytes_; }
    void resolve_bytes(std::string bytes) override {
        if (!takes_bytes_) return reject("\"bytes on a road without them\"");
        answer(std::move(bytes), true);
    }

    bool resolve_stream(std::shared_ptr<BodyStream> body, std::int64_t length) override {
        if (!takes_bytes_ || !send_stream_) return false;
        if (answered_.exchange(true)) return true;
        deliver([send = std::move(send_), send_stream = std::move(send_stream_), body = std::move(body),
                 length]() mutable { send_stream(std::move(body), length); });
        return true;
    }

private:
    void answer(std::string body, bool bytes) {
        if (answered_.exchange(true)) return;
        bool park = parked_ && !bytes && body.size() >= k_park_above;
        if (park && dispatcher_->is_main_thread()) {
            // Parking reads the whole text: not on the main thread.
            run_off_main([pending = std::make_shared<Pending>(dispatcher_, std::move(send_), std::move(body)),
                          parked = parked_]() mutable {
                if (auto stub = park_large_json(pending->body, *parked)) pending->body = std::move(*stub);
                // Moved into the task, so its last reference goes on the main thread.
                auto dispatcher = pending->dispatcher;
                dispatcher->post([pending = std::move(pending)] { pending->send(std::move(pending->body), false); });
            });
            return;
        }
        if (park) {
            if (auto stub = park_large_json(body, *parked_)) body = std::move(*stub);
        }
        deliver([send = std::move(send_), send_stream = std::move(send_stream_), body = std::move(body),
                 bytes]() mutable { send(std::move(body), bytes); });
    }

    // The senders go with the answer, so what they hold is released on the
    // main thread once the answer is given.
    template <class Run>
    void deliver(Run run) {
        if (dispatcher_->is_main_thread()) {
            run();
        } else {
            dispatcher_->post(std::move(run));
        }
    }

    struct Pending {
        Pending(std::shared_ptr<MainDispatcher> d, Send s, std::string b)
            : dispatcher(std::move(d)), send(std::move(s)), body(std::move(b)) {}
        std::shared_ptr<MainDispatcher> dispatcher;
        Send send;
        std::string body;
    };

    std::shared_ptr<MainDispatcher> dispatcher_;
    Send send_;
    SendStream send_stream_;
    bool takes_bytes_;
    std::shared_ptr<ParkedTexts> parked_;
    std::atomic<bool> answered_{false};
};

}  // namespace norvu::platform::gtk
