#include "assets/provider.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace norvu::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence at `at`, or 0.
size_t utf8_sequence(std::string_view s, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(at);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
    if (length == 2 && lead < 0xc2) return 0;                           // overlong
    if (length == 3 && lead == 0xe0 && byte(at + 1) < 0xa0) return 0;   // overlong
    if (length == 3 && lead == 0xed && byte(at + 1) >= 0xa0) return 0;  // surrogates
    if (length == 4 && lead == 0xf0 && byte(at + 1) < 0x90) return 0;   // overlong
    if (length == 4 && (lead > 0xf4 || (lead == 0xf4 && byte(at + 1) >= 0x90))) return 0;
    return length;
}

// Percent-decodes, then reads the bytes as UTF-8 with U+FFFD for each
// invalid sequence.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t length = utf8_sequence(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
        }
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
    if (starts(std::string_view("\x00\x01\x00\x00", 4)) || starts("true") || starts("OTTO"))
        return "application/font-sfnt";
    return std::nullopt;
}

}  // namespace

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
