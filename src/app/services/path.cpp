#include "app/services/path.hpp"

#include "platform/process.hpp"

#include "platform/dirs.hpp"
#include "app/services/operation.hpp"

namespace norvu::app::services {

using platform::config_home;
using platform::data_home;
using platform::home_dir;

namespace {

std::string_view strip_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

namespace path_operations {

using nlohmann::json;

Result<std::string> base_directory(App& app, const std::string& name) {
    const std::string& id = app.context().app_config.identifier;
    if (name == "home") return home_dir();
    if (name == "config") return config_home();
    if (name == "data") return data_home();
    if (name == "temp") return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    if (name == "app_data" || name == "app_local_data") {
        auto base = data_home();
        if (!base) return base;
        return *base + "/" + id;
    }
    if (name == "app_config") {
        auto base = config_home();
        if (!base) return base;
        return *base + "/" + id;
    }
    return fail(k_not_supported);
}

Result<std::vector<std::string>> string_list_arg(OperationCall& call, const char* key) {
    auto it = call.args.find(key);
    if (it == call.args.end() || !it->is_array()) return fail(invalid_arg(call, key, "a list of texts is expected"));
    std::vector<std::string> out;
    for (const auto& item : *it) {
        if (!item.is_string()) return fail(invalid_arg(call, key, "a list of texts is expected"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

void resolve_directory(OperationCall& call) {
    auto name = string_arg(call, "directory");
    if (!name) return call.reply.err(name.error());
    auto dir = base_directory(call.app, *name);
    if (!dir) return call.reply.err(dir.error());
    call.reply.ok(*dir);
}

void resolve(OperationCall& call) {
    auto parts = string_list_arg(call, "paths");
    if (!parts) return call.reply.err(parts.error());
    // From the right, up to the first absolute part; the working folder
    // stands before a path that stays relative.
    std::vector<std::string> used;
    bool absolute = false;
    for (auto it = parts->rbegin(); it != parts->rend() && !absolute; ++it) {
        if (it->empty()) continue;
        used.insert(used.begin(), *it);
        absolute = it->front() == '/';
    }
    if (!absolute) {
        std::string here = platform::working_folder();
        if (here.empty()) return call.reply.err("cannot read the working folder");
        used.insert(used.begin(), std::move(here));
    }
    std::string joined = path_join(used);
    call.reply.ok(std::string(strip_trailing_slashes(joined)));
}

void normalize(OperationCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return call.reply.err(path.error());
    call.reply.ok(path_normalize(*path));
}

void join(OperationCall& call) {
    auto parts = string_list_arg(call, "paths");
    if (!parts) return call.reply.err(parts.error());
    call.reply.ok(path_join(*parts));
}

void dirname(OperationCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return call.reply.err(path.error());
    call.reply.ok(path_dirname(*path));
}

void extname(OperationCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return call.reply.err(path.error());
    call.reply.ok(path_extname(*path));
}

void basename(OperationCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return call.reply.err(path.error());
    auto ext = optional_string_arg(call, "ext");
    if (!ext) return call.reply.err(ext.error());
    call.reply.ok(path_basename(*path, ext->value_or("")));
}

void is_absolute(OperationCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return call.reply.err(path.error());
    call.reply.ok(!path->empty() && path->front() == '/');
}
}  // namespace path_operations

std::string path_normalize(std::string_view path) {
    if (path.empty()) return ".";
    bool absolute = path.front() == '/';
    bool trailing = path.back() == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    if (out.empty()) return absolute ? "/" : ".";
    if (trailing && out != "/") out += '/';
    return out;
}

std::string path_join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return path_normalize(joined);
}

std::string path_dirname(std::string_view path) {
    if (path.empty()) return ".";
    std::string_view trimmed = strip_trailing_slashes(path);
    size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return ".";
    std::string_view head = strip_trailing_slashes(trimmed.substr(0, slash));
    return head.empty() ? "/" : std::string(head);
}

std::string path_basename(std::string_view path, std::string_view ext) {
    std::string_view trimmed = strip_trailing_slashes(path);
    if (trimmed == "/") return "";
    size_t slash = trimmed.rfind('/');
    std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (!ext.empty() && base.size() > ext.size() && base.substr(base.size() - ext.size()) == ext)
        base.remove_suffix(ext.size());
    return std::string(base);
}

std::string path_extname(std::string_view path) {
    std::string base = path_basename(path);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return base.substr(dot);
}

}  // namespace norvu::app::services
