// Whatever a page asks the app:// scheme for, the answer is one of the
// table's entries (or the 500 text), never anything read from elsewhere.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "assets/provider.hpp"
#include "assets/table.hpp"

namespace norvu::assets {
const AssetTable& fixture_assets();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norvu::assets;
    static const auto provider = make_table_provider(fixture_assets());
    static const std::set<std::string> bodies = [] {
        std::set<std::string> all;
        for (const auto& entry : fixture_assets().entries) all.insert(*provider->get(entry.key));
        return all;
    }();
    std::string path(reinterpret_cast<const char*>(data), size);
    auto answer = answer_scheme_request(*provider, path);
    if (answer.status != 200 || !bodies.count(answer.body)) __builtin_trap();
    // A direct lookup finds only exact keys.
    if (auto bytes = provider->get(path); bytes && !bodies.count(*bytes)) __builtin_trap();
    return 0;
}
