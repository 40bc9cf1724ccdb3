#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "context/context.hpp"
#include "platform/platform.hpp"

namespace norvu::core {

// A service of the application (single instance, store, http...), known by
// its plugin id.
class Service {
public:
    virtual ~Service() = default;
    // Called once the event loop has ended: finish what must not be lost,
    // cancel the rest, and let no worker outlive the call.
    virtual void stop() {}
};

class App;
using AppHandle = std::shared_ptr<App>;

// The application object: owns the platform, the managed states, the
// services and the compiled-in context for the life of the process.
class App : public std::enable_shared_from_this<App> {
public:
    App(std::unique_ptr<platform::Platform> platform, context::Context context, bool automation);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    platform::Platform& platform() { return *platform_; }
    const context::Context& context() const { return context_; }
    bool automation() const { return automation_; }
    AppHandle handle() { return shared_from_this(); }

    // Managed states: registered once under their own type, found by type.
    template <class T>
    void manage(T value) {
        emplace_state<T>(std::move(value));
    }

    template <class T, class... Args>
    void emplace_state(Args&&... args) {
        std::lock_guard<std::mutex> held(registry_mutex_);
        auto [it, inserted] = states_.emplace(std::type_index(typeid(T)),
                                              std::make_shared<T>(std::forward<Args>(args)...));
        if (!inserted) throw std::logic_error("state registered twice");
    }

    template <class T>
    T& state() {
        std::lock_guard<std::mutex> held(registry_mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) throw std::logic_error("state not registered");
        return *std::static_pointer_cast<T>(it->second);
    }

    void add_service(std::string id, std::shared_ptr<Service> service);
    // Stops every service, the last added first.
    void stop_services();
    std::shared_ptr<Service> service(const std::string& id) const;

    template <class S>
    std::shared_ptr<S> service_as(const std::string& id) const {
        return std::dynamic_pointer_cast<S>(service(id));
    }

    // Ids in the order they were added.
    std::vector<std::string> service_ids() const;

private:
    std::unique_ptr<platform::Platform> platform_;
    context::Context context_;
    bool automation_;
    mutable std::mutex registry_mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::pair<std::string, std::shared_ptr<Service>>> services_;
};

// Asks the event loop to exit with `code`; when the request cannot be
// delivered, closes every window and ends the process at once.
void exit_app(App& app, int code);

}  // namespace norvu::core
