// Build-time generator of the access table: resolves the capability file
// against the service catalogue into the operation keys pages may call, the
// keys they may not, and the HTTP URL scope, and writes them as C++ data.
//
//   gen_access_table <services.json> <capability.json> <out.cpp> site_host=.. file_host=.. file_host_2=..

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

[[noreturn]] void die(const std::string& message) {
    std::cerr << "gen_access_table: " << message << "\n";
    std::exit(1);
}

json read_json(const std::string& path) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    try {
        return json::parse(in);
    } catch (const std::exception& error) {
        die(path + ": " + error.what());
    }
}

std::string kebab(std::string text) {
    for (char& c : text)
        if (c == '_') c = '-';
    return text;
}

std::string substitute(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        std::string marker = "${" + name + "}";
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
    }
    if (text.find("${") != std::string::npos) die("unknown setting in " + text);
    return text;
}

// A C++ string literal; the inputs are ASCII names and host names.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) die("control character in " + text);
        out += c;
    }
    return out + "\"";
}

struct Service {
    std::vector<std::string> operations;
    std::vector<std::string> defaults;
    bool scoped = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) die("usage: gen_access_table services.json capability.json out.cpp name=value...");
    std::map<std::string, std::string> settings;
    for (int i = 4; i < argc; ++i) {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        if (eq == std::string::npos) die("bad setting " + arg);
        settings[arg.substr(0, eq)] = arg.substr(eq + 1);
    }

    json catalogue = read_json(argv[1]);
    json capability = read_json(argv[2]);

    std::map<std::string, Service> services;
    for (const auto& [name, entry] : catalogue.at("services").items()) {
        Service service;
        service.operations = entry.at("operations").get<std::vector<std::string>>();
        service.defaults = entry.contains("default") ? entry.at("default").get<std::vector<std::string>>()
                                                     : service.operations;
        service.scoped = entry.value("scoped", false);
        std::set<std::string> known(service.operations.begin(), service.operations.end());
        if (known.size() != service.operations.size()) die("repeated operation in " + name);
        for (const auto& op : service.defaults)
            if (!known.count(op)) die("default of " + name + " names unknown " + op);
        services[name] = std::move(service);
    }

    std::set<std::string> granted;
    std::vector<std::string> scope_allow;
    auto grant_default = [&](const std::string& name) {
        auto found = services.find(name);
        if (found == services.end()) die("unknown service " + name);
        for (const auto& op : found->second.defaults) granted.insert(name + "." + op);
    };

    for (const auto& permission : capability.at("permissions")) {
        std::string id = permission.is_string() ? permission.get<std::string>()
                                                : permission.at("identifier").get<std::string>();
        if (permission.is_object()) {
            for (const auto& allow : permission.at("allow"))
                scope_allow.push_back(substitute(allow.at("url"), settings));
            if (!permission.value("deny", json::array()).empty()) die("deny scopes are not supported");
        }
        auto colon = id.find(':');
        if (colon == std::string::npos) die("bad permission " + id);
        std::string service = id.substr(0, colon);
        std::string rest = id.substr(colon + 1);
        if (service == "core" && rest == "default") {
            for (const auto& name : catalogue.at("core_default")) grant_default(name.get<std::string>());
        } else if (rest == "default") {
            grant_default(service);
        } else if (rest.rfind("allow-", 0) == 0) {
            auto found = services.find(service);
            if (found == services.end()) die("unknown service " + service);
            bool matched = false;
            for (const auto& op : found->second.operations) {
                if (kebab(op) == rest.substr(6)) {
                    granted.insert(service + "." + op);
                    matched = true;
                }
            }
            if (!matched) die("unknown permission " + id);
        } else {
            die("unsupported permission " + id);
        }
    }

    std::vector<std::string> labels = capability.at("windows").get<std::vector<std::string>>();
    if (!capability.at("webviews").empty()) die("web-view labels are not supported");
    if (!capability.value("local", false)) die("only local pages are supported");

    std::vector<std::string> refused;
    // Scope ids go to the scoped operations in catalogue order, from 1.
    std::map<std::string, unsigned> scope_ids;
    for (const auto& [name, service] : services) {
        unsigned next = 1;
        for (const auto& op : service.operations) {
            std::string key = name + "." + op;
            if (!granted.count(key)) {
                refused.push_back(key);
            } else if (service.scoped) {
                if (scope_allow.empty()) die(name + " is granted without a URL scope");
                scope_ids[key] = next++;
            }
        }
    }

    std::ostringstream out;
    out << "// Generated by tools/gen_access_table.cpp from config/capability.json. Do not edit.\n"
        << "#include \"context/access_table_data.hpp\"\n\n"
        << "namespace norvu::context::generated {\n\n"
        << "const std::string_view k_window_labels[] = {";
    for (const auto& label : labels) out << literal(label) << ", ";
    out << "};\nconst std::size_t k_window_label_count = " << labels.size() << ";\n\n";
    out << "// Sorted by key.\nconst AccessEntryData k_access_entries[] = {\n";
    for (const auto& key : granted) {
        auto scope = scope_ids.find(key);
        out << "    {" << literal(key) << ", " << (scope == scope_ids.end() ? 0u : scope->second) << "},\n";
    }
    out << "};\nconst std::size_t k_access_entry_count = " << granted.size() << ";\n\n";
    out << "const std::string_view k_refused_operations[] = {\n";
    for (const auto& key : refused) out << "    " << literal(key) << ",\n";
    out << "};\nconst std::size_t k_refused_operation_count = " << refused.size() << ";\n\n";
    out << "const std::string_view k_url_scope_allow[] = {";
    for (const auto& url : scope_allow) out << literal(url) << ", ";
    out << "};\nconst std::size_t k_url_scope_allow_count = " << scope_allow.size() << ";\n\n"
        << "}  // namespace norvu::context::generated\n";

    std::string text = out.str();
    std::ifstream existing(argv[3]);
    std::string previous((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
    if (previous != text) {
        std::ofstream file(argv[3], std::ios::trunc);
        file << text;
        if (!file) die(std::string("cannot write ") + argv[3]);
    }
    std::cerr << "gen_access_table: " << granted.size() << " operations admitted, " << refused.size() << " refused, "
              << scope_allow.size() << " URL patterns\n";
    return 0;
}
