// Serving from the embedded asset table: how long the scheme takes for the
// page and the main script (each get decodes again), and what the table holds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/provider.hpp"
#include "assets/table.hpp"

using namespace norvu::assets;

static double median_us(const AssetProvider& provider, const std::string& path, int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto answer = answer_scheme_request(provider, path);
        auto end = std::chrono::steady_clock::now();
        if (answer.status != 200) std::fprintf(stderr, "%s: status %d\n", path.c_str(), answer.status);
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

int main() {
    const AssetTable& table = embedded_assets();
    auto provider = make_table_provider(table);
    size_t stored = 0, decoded = 0;
    std::string main_script;
    size_t main_decoded = 0, main_stored = 0;
    for (const auto& entry : table.entries) {
        auto bytes = provider->get(entry.key);
        stored += entry.stored.size();
        decoded += bytes ? bytes->size() : 0;
        if (entry.key.starts_with("/assets/index-") && entry.key.ends_with(".js")) {
            main_script = std::string(entry.key);
            main_decoded = bytes ? bytes->size() : 0;
            main_stored = entry.stored.size();
        }
    }
    std::printf("entries            %zu\n", table.entries.size());
    std::printf("stored / decoded   %zu / %zu bytes (%.1f%%)\n", stored, decoded,
                decoded ? 100.0 * stored / decoded : 0);
    std::printf("script hashes      %zu\n", table.script_hashes.size());
    std::printf("/index.html        median of 50: %.1f us\n", median_us(*provider, "/index.html", 50));
    if (!main_script.empty()) {
        std::printf("%s  median of 50: %.1f us (%zu bytes from %zu)\n", main_script.c_str(),
                    median_us(*provider, main_script, 50), main_decoded, main_stored);
    }
    return 0;
}
