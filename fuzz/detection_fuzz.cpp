// Link and Markdown detection on any clipboard text: a detected link is a
// piece of the text itself, on https and one of the share hosts, with its
// trailing punctuation gone; the Markdown checks never read past the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/detection.hpp"

using namespace norvu::clipboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> hosts = {"chat.deepseek.com", "chatgpt.com", "www.doubao.com",
                                                   "kimi.moonshot.cn"};
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto link = detect_share_link(text, hosts)) {
        if (link->data() < text.data() || link->data() + link->size() > text.data() + text.size()) __builtin_trap();
        if (!link->starts_with("https://")) __builtin_trap();
        // Its host, past any user part and port, is one of the list.
        std::string_view rest = link->substr(8);
        std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
        if (auto user = host.rfind('@'); user != std::string_view::npos) host.remove_prefix(user + 1);
        host = host.substr(0, host.find(':'));
        std::string lowered(host);
        for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        bool known = false;
        for (const auto& h : hosts) known = known || h == lowered;
        if (!known) __builtin_trap();
        // No white space inside a detected link.
        if (link->find_first_of(" \t\r\n") != std::string_view::npos) __builtin_trap();
    }
    (void)detect_markdown(text);
    auto lines = split_lines(text);
    (void)has_markdown_table(lines);
    for (auto line : lines) {
        if (line.data() < text.data() || line.data() + line.size() > text.data() + text.size()) __builtin_trap();
        (void)parse_table_row(line);
    }
    auto trimmed = trim_white_space(text);
    if (trimmed.size() > text.size()) __builtin_trap();
    return 0;
}
