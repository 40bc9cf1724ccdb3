#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvu::assets {

// The web interface's files keyed by URL path ("/index.html",
// "/assets/index-<hash>.js").
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual std::optional<std::string> get(std::string_view key) const = 0;
};

// Serves the front-end build folder. Stands in until the compressed table
// inside the executable replaces it behind the same interface.
std::unique_ptr<AssetProvider> make_directory_provider(std::string folder);

struct SchemeResponse {
    int status = 200;
    std::string mime_type;
    std::string body;
};

// Answers a request for app://localhost/<path>: fallbacks to ".html",
// "/index.html" and the page itself, content type by signature or extension.
SchemeResponse answer_scheme_request(const AssetProvider& provider, std::string_view raw_path);

}  // namespace norvu::assets
