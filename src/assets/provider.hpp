#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvu::assets {

// The web interface's files keyed by URL path ("/index.html",
// "/assets/index-<hash>.js"). Read-only: any number of gets may run at once.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // Nothing to prepare; kept so every provider starts the same way.
    virtual void setup() {}
    // The decoded bytes of an entry, or none.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    // Every entry as (key, stored bytes), still compressed.
    virtual std::vector<std::pair<std::string_view, std::string_view>> list() const { return {}; }
    // The script hashes, then the page's own (none).
    virtual std::vector<std::string_view> script_hashes(std::string_view page_key) const {
        (void)page_key;
        return {};
    }
};

struct SchemeResponse {
    int status = 200;
    std::string mime_type;
    std::string body;
};

// Answers a request for app://localhost/<path>: fallbacks to ".html",
// "/index.html" and the page itself, content type by signature or extension.
SchemeResponse answer_scheme_request(const AssetProvider& provider, std::string_view raw_path);

}  // namespace norvu::assets
