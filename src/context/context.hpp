#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/provider.hpp"

namespace norvu::context {

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre_release;
    std::string build;
    // "1.0.4", with "-pre" and "+build" when present.
    std::string text() const;
};

// Parses a semantic version ("1.0.4", "2.0.0-beta.1+7"); none when malformed.
std::optional<Version> parse_version(std::string_view text);

struct ProductIdentity {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string windows_install_mode;
};

struct AppConfig {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> icons;
    std::string minimum_system_version;
    UpdaterSettings updater;
};

struct Icon {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Build settings that other modules read (site, file hosts, share hosts).
struct Hosts {
    std::string site_origin;  // https://host, no trailing slash
    std::string site_host;
    std::vector<std::string> file_hosts;
    std::vector<std::string> default_share_hosts;
};

struct Context {
    AppConfig app_config;
    ProductIdentity product_identity;
    Icon window_icon;
    Icon about_icon;
    Hosts hosts;
    std::unique_ptr<assets::AssetProvider> assets;
};

// The whole compiled-in configuration. Runs once, on the start-up thread
// with the large stack.
Context generated_context(std::unique_ptr<assets::AssetProvider> assets);

// The 16 default share-page hosts, in table order.
std::vector<std::string> default_share_hosts();

}  // namespace norvu::context
