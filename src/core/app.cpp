#include "core/app.hpp"

#include <cstdlib>

namespace norvu::core {

App::App(std::unique_ptr<platform::Platform> platform, context::Context context, bool automation)
    : platform_(std::move(platform)), context_(std::move(context)), automation_(automation) {}

void App::add_service(std::string id, std::shared_ptr<Service> service) {
    std::lock_guard<std::mutex> held(registry_mutex_);
    services_.emplace_back(std::move(id), std::move(service));
}

std::shared_ptr<Service> App::service(const std::string& id) const {
    std::lock_guard<std::mutex> held(registry_mutex_);
    for (const auto& [name, service] : services_) {
        if (name == id) return service;
    }
    return nullptr;
}

void App::stop_services() {
    std::vector<std::shared_ptr<Service>> services;
    {
        std::lock_guard<std::mutex> held(registry_mutex_);
        for (const auto& entry : services_) services.push_back(entry.second);
    }
    for (auto it = services.rbegin(); it != services.rend(); ++it) (*it)->stop();
}

std::vector<std::string> App::service_ids() const {
    std::lock_guard<std::mutex> held(registry_mutex_);
    std::vector<std::string> ids;
    for (const auto& entry : services_) ids.push_back(entry.first);
    return ids;
}

void exit_app(App& app, int code) {
    if (app.platform().request_exit(code)) return;
    for (const auto& window : app.platform().windows()) (void)window->destroy();
    std::exit(code);
}

}  // namespace norvu::core
