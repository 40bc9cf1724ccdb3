#pragma once

// The key-value store service: JSON object files of the pages, one shared
// in-memory store per file name for all windows, saved only on request and
// atomically. The entries "token" and "refresh_token" of "auth.json" live in
// the keychain and never in the file.

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/names.hpp"
#include "app/services/task_queue.hpp"
#include "platform/keychain.hpp"

namespace norvu::app::services {

class StoreService : public Service {
public:
    // `keychain` may be null: the tokens are then kept in memory for the run.
    StoreService(std::string folder, std::shared_ptr<platform::Keychain> keychain);
    // Finishes the saves already asked for.
    void stop() override { queue_.shutdown(); }

    // Opens the store of `name` (a plain file name such as "settings.json")
    // unless it is open already.
    Result<void> load(const std::string& name);
    bool is_loaded(const std::string& name);

    Result<void> set(const std::string& name, const std::string& key, nlohmann::json value);
    // [value, exists]
    Result<nlohmann::json> get(const std::string& name, const std::string& key);
    Result<bool> has(const std::string& name, const std::string& key);
    Result<bool> remove(const std::string& name, const std::string& key);
    Result<void> clear(const std::string& name);
    Result<nlohmann::json> keys(const std::string& name);
    Result<nlohmann::json> values(const std::string& name);
    Result<nlohmann::json> entries(const std::string& name);
    Result<size_t> length(const std::string& name);
    Result<void> reload(const std::string& name);
    Result<void> save(const std::string& name);

    const std::string& folder() const { return folder_; }
    // Store work runs here, one task after the other.
    TaskQueue& queue() { return queue_; }

private:
    struct Store;
    Result<std::shared_ptr<Store>> find(const std::string& name);
    Result<void> read_into(Store& store);
    Result<void> write_file(Store& store);
    void keep_secret(Store& store, const std::string& key, const nlohmann::json& value);
    void drop_secret(Store& store, const std::string& key);
    void keychain_failed(const std::string& error);

    std::string folder_;
    std::shared_ptr<platform::Keychain> keychain_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Store>> stores_;
    bool keychain_lost_ = false;
    TaskQueue queue_{1};
};

// The program's store: files under $XDG_DATA_HOME/<identifier>/, tokens in
// the platform's keychain.
std::shared_ptr<StoreService> make_store_service(platform::Platform& platform, const std::string& identifier);

}  // namespace norvu::app::services
