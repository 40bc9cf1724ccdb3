#include "clipboard/detection.hpp"

#include <algorithm>
#include <cstdint>

#include "core/text.hpp"

namespace norvu::clipboard {
namespace {

using core::white_space_at;
using core::white_space_before;

constexpr std::string_view k_scheme = "https://";

size_t link_punctuation_before(std::string_view s, size_t end) {
    if (end == 0) return 0;
    switch (s[end - 1]) {
        case '!':
        case ')':
        case ',':
        case ';':
        case '?':
        case ']':
        case '}': return 1;
        default: break;
    }
    if (end < 3) return 0;
    std::string_view last = s.substr(end - 3, 3);
    for (std::string_view wide : {"！", "，", "；", "？", "。"}) {
        if (last == wide) return 3;
    }
    return 0;
}

size_t first_white_space(std::string_view s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        if (white_space_at(s, i) != 0) return i;
    }
    return s.size();
}

bool is_table_pair(const std::vector<std::string>& header, const std::vector<std::string>& delimiter) {
    if (header.size() != delimiter.size()) return false;
    if (std::all_of(header.begin(), header.end(), [](const std::string& cell) { return cell.empty(); })) return false;
    return std::all_of(delimiter.begin(), delimiter.end(), [](std::string_view cell) {
        if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
        if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
        return cell.size() >= 3 && cell.find_first_not_of('-') == std::string_view::npos;
    });
}

enum Signal : unsigned { heading = 1, bold = 2, bullet = 4, fence = 8, table_line = 16, ordered_item = 32 };

bool has_bold(std::string_view line) {
    // "**", no star, "**": two neighbouring runs of stars, each at least two long.
    size_t previous_run = 0;
    size_t i = 0;
    while ((i = line.find('*', i)) != std::string_view::npos) {
        size_t end = line.find_first_not_of('*', i);
        if (end == std::string_view::npos) end = line.size();
        size_t run = end - i;
        if (run >= 2 && previous_run >= 2) return true;
        previous_run = run;
        i = end;
    }
    return false;
}

unsigned line_signals(std::string_view line) {
    unsigned on = 0;
    if (line.empty()) return on;
    size_t hashes = line.find_first_not_of('#');
    if (hashes == std::string_view::npos) hashes = line.size();
    if (hashes >= 1 && hashes <= 6 && white_space_at(line, hashes) != 0) on |= heading;
    if (has_bold(line)) on |= bold;
    if ((line[0] == '-' || line[0] == '*' || line[0] == '+') && white_space_at(line, 1) != 0) on |= bullet;
    if (line.starts_with("```")) on |= fence;
    if (line[0] == '|') {
        size_t further = line.find('|', 1);
        if (further != std::string_view::npos && further != 1) on |= table_line;
    }
    size_t digits = line.find_first_not_of("0123456789");
    if (digits != std::string_view::npos && digits >= 1 && line[digits] == '.' && white_space_at(line, digits + 1) != 0)
        on |= ordered_item;
    return on;
}

template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        size_t end = feed;
        if (end > start && text[end - 1] == '\r') --end;
        if (!visit(text.substr(start, end - start))) return;
        start = feed + 1;
    }
}

}  // namespace

std::string_view trim_trailing_link_punctuation(std::string_view candidate) {
    size_t end = candidate.size();
    while (size_t length = link_punctuation_before(candidate, end)) end -= length;
    return candidate.substr(0, end);
}

std::optional<std::string_view> detect_share_link(std::string_view text, const std::vector<std::string>& hosts) {
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    size_t longest = 0;
    for (const auto& host : hosts) longest = std::max(longest, host.size());
    if (longest == 0) return std::nullopt;

    // Occurrences that share one white-space end share one trimmed end, so
    // both are worked out once per run: a text of nested "https://" stays
    // linear.
    size_t run_end = 0;
    size_t link_end = 0;
    bool have_run = false;
    std::string lowered;
    size_t search = 0;
    for (size_t at; (at = trimmed.find(k_scheme, search)) != std::string_view::npos; search = at + k_scheme.size()) {
        if (!have_run || at >= run_end) {
            run_end = first_white_space(trimmed, at + k_scheme.size());
            link_end = at + trim_trailing_link_punctuation(trimmed.substr(at, run_end - at)).size();
            have_run = true;
        }
        size_t host_begin = at + k_scheme.size();
        std::string_view rest = trimmed.substr(host_begin, link_end - host_begin);
        std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
        if (size_t user = host.rfind('@'); user != std::string_view::npos) host.remove_prefix(user + 1);
        host = host.substr(0, host.find(':'));
        if (host.empty() || host.size() > longest) continue;
        lowered.assign(host);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (std::find(hosts.begin(), hosts.end(), lowered) != hosts.end()) return trimmed.substr(at, link_end - at);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> parse_table_row(std::string_view line) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.find('|') == std::string_view::npos) return std::nullopt;
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        char c = trimmed[i];
        if (c == '\\' && i + 1 < trimmed.size() && trimmed[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (c == '|') {
            cells.emplace_back(trim_white_space(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.emplace_back(trim_white_space(cell));
    if (trimmed.front() == '|') cells.erase(cells.begin());
    if (trimmed.back() == '|' && !cells.empty() && cells.back().empty()) cells.pop_back();
    if (cells.size() < 2) return std::nullopt;
    return cells;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_line(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

bool has_markdown_table(const std::vector<std::string_view>& lines) {
    std::optional<std::vector<std::string>> previous;
    for (std::string_view line : lines) {
        auto row = parse_table_row(line);
        if (row && previous && is_table_pair(*previous, *row)) return true;
        previous = std::move(row);
    }
    return false;
}

bool detect_markdown(std::string_view text) {
    if (trim_white_space(text).empty()) return false;
    // One pass does both tests: a table anywhere or two signals anywhere
    // both answer true, so the first found ends the walk.
    bool found = false;
    unsigned signals = 0;
    std::optional<std::vector<std::string>> previous;
    for_each_line(text, [&](std::string_view line) {
        auto row = parse_table_row(line);
        if (row && previous && is_table_pair(*previous, *row)) {
            found = true;
            return false;
        }
        previous = std::move(row);
        signals |= line_signals(line);
        if (__builtin_popcount(signals) >= 2) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace norvu::clipboard
