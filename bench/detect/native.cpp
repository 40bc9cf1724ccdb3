// The native detection on the texts of the page benchmark: reads them from
// the folder given (one file per text, named <kind>-<bytes>.txt; the share
// hosts one a line in hosts.list), prints one line per text: kind, bytes, MB/s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clipboard/detection.hpp"
#include "throughput.hpp"

using namespace norvu::clipboard;

constexpr std::chrono::milliseconds k_window{1000};

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::vector<std::string> hosts;
    std::ifstream list(folder / "hosts.list");
    for (std::string host; std::getline(list, host);)
        if (!host.empty()) hosts.push_back(host);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        const std::string name = file.stem().string();
        const bool link = name.rfind("link-", 0) == 0;
        double rate = link ? megabytes_per_second(
                                 text, [&](const std::string& t) { return detect_share_link(t, hosts).has_value(); },
                                 k_window)
                           : megabytes_per_second(
                                 text, [](const std::string& t) { return detect_markdown(t); }, k_window);
        std::printf("%s %zu %.1f\n", link ? "link" : "markdown", text.size(), rate);
    }
    return 0;
}
