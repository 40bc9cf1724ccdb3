#include "context/context.hpp"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "context/build_settings.hpp"

extern const unsigned char k_window_icon_rgba[];
extern const std::size_t k_window_icon_rgba_size;
extern const unsigned char k_about_icon_rgba[];
extern const std::size_t k_about_icon_rgba_size;

namespace norvu::context {
namespace {

constexpr const char* k_product_name = "NV畅格";
constexpr const char* k_version_text = "1.0.4";
constexpr const char* k_identifier = "com.norvu.desktop";

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool parse_number(std::string_view text, uint64_t& out) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

Icon load_icon(const unsigned char* bytes, std::size_t size, uint32_t side) {
    if (size != static_cast<std::size_t>(side) * side * 4) {
        std::fprintf(stderr, "icon of %ux%u has %zu bytes\n", side, side, size);
        std::abort();
    }
    return {side, side, std::vector<uint8_t>(bytes, bytes + size)};
}

}  // namespace

std::string Version::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) out += "-" + pre_release;
    if (!build.empty()) out += "+" + build;
    return out;
}

std::optional<Version> parse_version(std::string_view text) {
    Version version;
    size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (version.build.empty()) return std::nullopt;
        text = text.substr(0, plus);
    }
    size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (version.pre_release.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto parts = split(text, '.');
    if (parts.size() != 3 || text.find("..") != std::string_view::npos || text.empty() || text.back() == '.' ||
        text.front() == '.')
        return std::nullopt;
    if (!parse_number(parts[0], version.major) || !parse_number(parts[1], version.minor) ||
        !parse_number(parts[2], version.patch))
        return std::nullopt;
    return version;
}

std::vector<std::string> default_share_hosts() { return split(build::k_share_hosts_list, ';'); }

Context generated_context(std::unique_ptr<assets::AssetProvider> assets) {
    Context context;
    AppConfig& config = context.app_config;
    config.product_name = k_product_name;
    config.main_binary_name = k_product_name;
    config.version = k_version_text;
    config.identifier = k_identifier;
    config.dev_url = "http://localhost:1420/";
    config.frontend_dist = "../dist";
    config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
    config.minimum_system_version = "10.13";
    config.updater.endpoints = {std::string("https://") + build::k_site_host +
                                "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
    config.updater.pubkey = build::k_update_pubkey;
    config.updater.windows_install_mode = "passive";

    context.assets = std::move(assets);

    auto version = parse_version(k_version_text);
    if (!version) {
        std::fprintf(stderr, "the compiled-in version does not parse\n");
        std::abort();
    }
    context.product_identity = {k_product_name, *version, "norvu", "NV畅格桌面端", "norvu-desktop"};
    context.window_icon = load_icon(k_window_icon_rgba, k_window_icon_rgba_size, 32);
    context.about_icon = load_icon(k_about_icon_rgba, k_about_icon_rgba_size, 256);

    context.hosts.site_origin = build::k_site_origin;
    context.hosts.site_host = build::k_site_host;
    context.hosts.file_hosts = {build::k_file_host, build::k_file_host_2};
    context.hosts.default_share_hosts = default_share_hosts();
    return context;
}

}  // namespace norvu::context
