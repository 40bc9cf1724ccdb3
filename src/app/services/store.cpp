#include "app/services/store.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dirs.hpp"
#include "platform/file_system.hpp"
#include "app/services/store_file.hpp"
#include "platform/atomic_file.hpp"
#include "core/log.hpp"

namespace norvu::app::services {

using platform::data_home;
using platform::make_private_dirs;
namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

constexpr const char* k_secret_file = "auth.json";
constexpr const char* k_secret_keys[] = {"token", "refresh_token"};

bool is_secret(const std::string& name, const std::string& key) {
    if (name != k_secret_file) return false;
    for (const char* secret : k_secret_keys)
        if (key == secret) return true;
    return false;
}

// A store is a plain file name of our own folder, nothing that could climb
// out of it or name a hidden or temporary file.
bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_';
        if (!ok) return false;
    }
    return name.find("..") == std::string::npos;
}

void log_line(const std::string& text) { core::log_line("[store] " + text); }

std::string errno_text(const std::string& what, int error = errno) { return what + ": " + std::strerror(error); }

// What a save killed between writing its temporary and the rename leaves
// behind: ".<name>.tmp-" and mkostemp's six characters, beside the file.
// Only those, only regular files, only in the store's own folder.
void remove_leftover_temporaries(const std::string& folder, const std::string& name) {
    auto files = platform::list_folder(folder);
    if (!files) return;
    const std::string prefix = "." + name + ".tmp-";
    for (std::string_view file : *files) {
        if (file.size() != prefix.size() + 6 || !file.starts_with(prefix)) continue;
        bool made_by_mkostemp = true;
        for (char c : file.substr(prefix.size())) {
            made_by_mkostemp = made_by_mkostemp &&
                               ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        }
        if (!made_by_mkostemp) continue;
        std::string path = folder + "/" + std::string(file);
        if (platform::file_kind(path) == platform::FileKind::regular) (void)platform::remove_file(path);
    }
}

}  // namespace

struct StoreService::Store {
    std::string name;
    std::string path;
    std::mutex mutex;
    ordered entries = ordered::object();
};

StoreService::StoreService(std::string folder, std::shared_ptr<platform::Keychain> keychain)
    : folder_(std::move(folder)), keychain_(std::move(keychain)) {}

void StoreService::keychain_failed(const std::string& error) {
    std::lock_guard<std::mutex> held(mutex_);
    if (!keychain_lost_) log_line("系统钥匙串不可用，会话令牌仅保存在本次运行的内存中: " + error);
    keychain_lost_ = true;
}

void StoreService::keep_secret(Store& store, const std::string& key, const json& value) {
    // The keychain holds text; anything else (a page storing null or a number)
    // stays in memory only, and so never reaches the disk either.
    if (!keychain_ || !value.is_string()) return;
    if (auto stored = keychain_->set(key, value.get<std::string>()); !stored) keychain_failed(stored.error());
    (void)store;
}

void StoreService::drop_secret(Store& store, const std::string& key) {
    (void)store;
    if (!keychain_) return;
    if (auto removed = keychain_->remove(key); !removed) keychain_failed(removed.error());
}

Result<void> StoreService::read_into(Store& store) {
    ordered entries = ordered::object();
    auto kind = platform::file_kind(store.path);
    if (!kind) return fail(errno_text("cannot read store file " + store.path, kind.error()));
    if (*kind != platform::FileKind::missing) {
        if (*kind == platform::FileKind::folder) return fail("store file " + store.path + " is a folder");
        if (*kind != platform::FileKind::regular) return fail("store file " + store.path + " is not a regular file");
        std::ifstream in(store.path, std::ios::binary);
        if (!in) return fail(errno_text("cannot read store file " + store.path));
        std::ostringstream text;
        text << in.rdbuf();
        auto read = read_store_text(text.str());
        if (read) {
            entries = std::move(*read);
        } else {
            // Keep what was there under another name before anything can
            // overwrite it; the next load starts from an empty store.
            std::string backup = store.path + ".corrupt-" +
                                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
            auto taken = [](const std::string& path) {
                return platform::file_kind(path).value_or(platform::FileKind::missing) != platform::FileKind::missing;
            };
            const std::string first = backup;
            for (int n = 2; taken(backup); ++n) backup = first + "~" + std::to_string(n);
            if (std::rename(store.path.c_str(), backup.c_str()) != 0)
                return fail(
                    errno_text("store file " + store.path + " is not a JSON object and could not be set aside"));
            log_line("存储文件不是 JSON 对象，已另存为 " + backup);
            return fail("store file " + store.path + " is not a JSON object; it was kept as " + backup);
        }
    }

    if (store.name == k_secret_file) {
        // A pair left in the file moves to the keychain, and the file is
        // rewritten without it before anyone reads the store.
        bool moved = false;
        for (const char* key : k_secret_keys) {
            if (!entries.contains(key)) continue;
            keep_secret(store, key, entries[key]);
            moved = true;
        }
        for (const char* key : k_secret_keys) {
            if (!keychain_ || entries.contains(key)) continue;
            auto secret = keychain_->get(key);
            if (!secret) {
                keychain_failed(secret.error());
                continue;
            }
            if (*secret) entries[key] = **secret;
        }
        store.entries = std::move(entries);
        if (moved) {
            NORVU_TRY(write_file(store));
        }
        return {};
    }
    store.entries = std::move(entries);
    return {};
}

Result<void> StoreService::write_file(Store& store) {
    std::span<const char* const> left_out;
    if (store.name == k_secret_file) left_out = k_secret_keys;
    NORVU_TRY(make_private_dirs(folder_));
    return platform::write_file_atomically(store.path, store_file_text(store.entries, left_out));
}

Result<void> StoreService::load(const std::string& name) {
    if (!valid_name(name)) return fail("invalid store name: " + name);
    if (folder_.empty()) return fail("no data folder for the store files");
    std::shared_ptr<Store> store;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (stores_.count(name)) return {};
        store = std::make_shared<Store>();
        store->name = name;
        store->path = folder_ + "/" + name;
    }
    std::lock_guard<std::mutex> store_held(store->mutex);
    // Opened for the first time in this run: no save of it can be under way.
    remove_leftover_temporaries(folder_, name);
    NORVU_TRY(read_into(*store));
    std::lock_guard<std::mutex> held(mutex_);
    stores_.emplace(name, store);
    return {};
}

bool StoreService::is_loaded(const std::string& name) {
    std::lock_guard<std::mutex> held(mutex_);
    return stores_.count(name) != 0;
}

Result<std::shared_ptr<StoreService::Store>> StoreService::find(const std::string& name) {
    std::lock_guard<std::mutex> held(mutex_);
    auto it = stores_.find(name);
    if (it == stores_.end()) return fail("store " + name + " is not loaded");
    return it->second;
}

Result<void> StoreService::set(const std::string& name, const std::string& key, json value) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    if (is_secret(name, key)) keep_secret(**store, key, value);
    (*store)->entries[key] = ordered(value);
    return {};
}

Result<json> StoreService::get(const std::string& name, const std::string& key) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    auto it = (*store)->entries.find(key);
    if (it == (*store)->entries.end()) return json::array({nullptr, false});
    return json::array({json(*it), true});
}

Result<bool> StoreService::has(const std::string& name, const std::string& key) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    return (*store)->entries.contains(key);
}

Result<bool> StoreService::remove(const std::string& name, const std::string& key) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    if (is_secret(name, key)) drop_secret(**store, key);
    return (*store)->entries.erase(key) > 0;
}

Result<void> StoreService::clear(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    if (name == k_secret_file) {
        for (const char* key : k_secret_keys) drop_secret(**store, key);
    }
    (*store)->entries = ordered::object();
    return {};
}

Result<json> StoreService::keys(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    json out = json::array();
    for (const auto& [key, value] : (*store)->entries.items()) out.push_back(key);
    return out;
}

Result<json> StoreService::values(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    json out = json::array();
    for (const auto& [key, value] : (*store)->entries.items()) out.push_back(json(value));
    return out;
}

Result<json> StoreService::entries(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    json out = json::array();
    for (const auto& [key, value] : (*store)->entries.items()) out.push_back(json::array({key, json(value)}));
    return out;
}

Result<size_t> StoreService::length(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    return (*store)->entries.size();
}

Result<void> StoreService::reload(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    std::lock_guard<std::mutex> held((*store)->mutex);
    return read_into(**store);
}

Result<void> StoreService::save(const std::string& name) {
    auto store = find(name);
    if (!store) return fail(store.error());
    // The whole shared content is written under its lock, so two windows'
    // saves each write every key that either has set.
    std::lock_guard<std::mutex> held((*store)->mutex);
    return write_file(**store);
}

std::shared_ptr<StoreService> make_store_service(platform::Platform& platform, const std::string& identifier) {
    auto data = data_home();
    std::string folder = data ? *data + "/" + identifier : std::string();
    if (!data) log_line("找不到数据目录: " + data.error());
    return std::make_shared<StoreService>(folder, platform.keychain(identifier));
}

}  // namespace norvu::app::services
