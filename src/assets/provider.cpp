#include "assets/provider.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace norvu::assets {
namespace {

class DirectoryProvider final : public AssetProvider {
public:
    explicit DirectoryProvider(std::string folder) : folder_(std::move(folder)) {}

    std::optional<std::string> get(std::string_view key) const override {
        if (key.empty() || key.front() != '/') return std::nullopt;
        // Keys are paths below the folder; never step out of it.
        std::filesystem::path relative{std::string(key.substr(1))};
        for (const auto& part : relative) {
            if (part == "..") return std::nullopt;
        }
        std::filesystem::path file = std::filesystem::path(folder_) / relative;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    std::string folder_;
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string lower_extension(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string mime_from_extension(std::string_view path) {
    static const std::array<std::pair<const char*, const char*>, 17> table{{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"htm", "text/html"},
    }};
    std::string ext = lower_extension(path);
    for (const auto& [name, mime] : table) {
        if (ext == name) return mime;
    }
    return "text/html";
}

std::optional<std::string> mime_from_signature(std::string_view bytes) {
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("wOFF") || starts("wOF2")) return "application/font-woff";
    if (starts(std::string_view("\x00\x01\x00\x00", 4)) || starts("true") || starts("OTTO")) return "application/font-sfnt";
    return std::nullopt;
}

}  // namespace

std::unique_ptr<AssetProvider> make_directory_provider(std::string folder) {
    return std::make_unique<DirectoryProvider>(std::move(folder));
}

SchemeResponse answer_scheme_request(const AssetProvider& provider, std::string_view raw_path) {
    std::string_view cut = raw_path.substr(0, raw_path.find_first_of("?#"));
    if (!cut.empty() && cut.back() == '/') cut.remove_suffix(1);
    std::string path = percent_decode(cut);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }

    std::optional<std::string> body = provider.get("/" + path);
    if (!body) body = provider.get("/" + path + ".html");
    if (!body) body = provider.get("/" + path + "/index.html");
    if (!body) body = provider.get("/index.html");
    if (!body) return {500, "text/plain", "asset not found: " + path};

    std::string mime;
    if (lower_extension(path) != "svg") mime = mime_from_signature(*body).value_or("");
    if (mime.empty()) mime = mime_from_extension(path);
    return {200, std::move(mime), std::move(*body)};
}

}  // namespace norvu::assets
