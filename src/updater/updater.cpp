#include "updater/updater.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/download.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"

namespace norvu::updater {
namespace {

namespace fs = std::filesystem;

constexpr size_t k_max_package = 1024ull * 1024 * 1024;
// The endpoint's answer is a short JSON document; anything longer is refused
// before the program holds it.
constexpr size_t k_max_answer = 1024 * 1024;

// Slower than this for the stall window, a download fails.
constexpr long k_stall_bytes_per_second = 1024;
// A manifest is a short list; anything longer is not one.
constexpr uintmax_t k_max_manifest = 1024 * 1024;
constexpr const char* k_manifest_header = "norvu-files 1";

platform::DownloadOptions download_options(const char* accept, size_t max_bytes, const UpdaterConfig& config) {
    platform::DownloadOptions options;
    options.accept = accept;
    options.user_agent = "norvu-desktop/" + config.current_version;
    options.allow_plain_http = config.allow_plain_http;
    options.low_speed_bytes = k_stall_bytes_per_second;
    options.low_speed_seconds = config.stall_seconds;
    options.max_bytes = max_bytes;
    return options;
}

struct Version {
    uint64_t core[3] = {0, 0, 0};
    std::vector<std::string> pre;
};

bool numeric(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        size_t cut = text.find(separator);
        parts.emplace_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

std::optional<Version> parse(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    text = text.substr(0, text.find('+'));
    Version version;
    size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre = split(text.substr(dash + 1), '.');
        for (const auto& part : version.pre) {
            if (part.empty()) return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
        if (!numeric(core[i]) || core[i].size() > 18 || (core[i].size() > 1 && core[i][0] == '0')) return std::nullopt;
        version.core[i] = std::stoull(core[i]);
    }
    return version;
}

int compare_parts(const std::string& a, const std::string& b) {
    bool an = numeric(a), bn = numeric(b);
    if (an && bn) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    if (an != bn) return an ? -1 : 1;
    return a == b ? 0 : (a < b ? -1 : 1);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

Result<int> run(const std::vector<std::string>& argv) {
    auto status = platform::run_and_wait(argv);
    if (!status) return fail(argv[0] + ": " + std::strerror(status.error()));
    return *status;
}

std::mutex& install_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Removes what an install left behind, whatever happens.
struct Leftovers {
    std::vector<fs::path> paths;
    ~Leftovers() {
        std::error_code ignored;
        for (const auto& path : paths) fs::remove_all(path, ignored);
    }
};

// The folder the program tree is, without a trailing "/".
fs::path tree_of(const UpdaterConfig& config) {
    fs::path tree = config.install_dir;
    while (tree.has_filename() == false && tree.has_parent_path() && tree != tree.root_path())
        tree = tree.parent_path();
    return tree;
}

// A manifest line names a path inside the tree: no leading "/", no empty,
// "." or ".." part, no control character.
bool plain_relative_path(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return false;
    for (const auto& part : split(path, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

Result<TreeManifest> parse_manifest(std::string_view text) {
    auto lines = split(text, '\n');
    if (lines.empty() || lines[0] != k_manifest_header) return fail("格式不正确");
    TreeManifest manifest;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) continue;
        bool folder = line.back() == '/';
        if (folder) line.remove_suffix(1);
        if (!plain_relative_path(line)) return fail("格式不正确");
        (folder ? manifest.folders : manifest.files).emplace(line);
    }
    return manifest;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    auto left = parse(a), right = parse(b);
    if (!left || !right) return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
        if (left->core[i] != right->core[i]) return left->core[i] < right->core[i] ? -1 : 1;
    }
    // A release ranks above its pre-releases.
    if (left->pre.empty() || right->pre.empty()) {
        if (left->pre.empty() == right->pre.empty()) return 0;
        return left->pre.empty() ? 1 : -1;
    }
    for (size_t i = 0; i < left->pre.size() && i < right->pre.size(); ++i) {
        if (int order = compare_parts(left->pre[i], right->pre[i])) return order;
    }
    if (left->pre.size() == right->pre.size()) return 0;
    return left->pre.size() < right->pre.size() ? -1 : 1;
}

Result<Update> read_endpoint_answer(std::string_view body, const std::string& target, const std::string& arch) {
    auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) return fail("更新服务器的应答不是 JSON 对象");
    auto text = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    Update update;
    auto version = text(answer, "version");
    if (!version || !parse(*version)) return fail("更新服务器的应答缺少有效的 version");
    update.version = version->starts_with('v') ? version->substr(1) : *version;
    update.notes = text(answer, "notes").value_or("");
    const nlohmann::json* entry = &answer;
    if (auto platforms = answer.find("platforms"); platforms != answer.end()) {
        if (!platforms->is_object()) return fail("更新服务器的应答中 platforms 不是对象");
        auto it = platforms->find(target + "-" + arch);
        if (it == platforms->end() || !it->is_object())
            return fail("更新服务器没有 " + target + "-" + arch + " 的更新包");
        entry = &*it;
    }
    auto url = text(*entry, "url");
    auto signature = text(*entry, "signature");
    if (!url || url->empty()) return fail("更新服务器的应答缺少 url");
    if (!signature || signature->empty()) return fail("更新服务器的应答缺少 signature");
    update.url = *url;
    update.signature = *signature;
    return update;
}

std::string fill_endpoint(std::string url, const UpdaterConfig& config) {
    for (auto [name, value] : {std::pair<std::string, std::string>{"target", config.target},
                               {"arch", config.arch},
                               {"current_version", config.current_version},
                               {"bundle_type", "tar.gz"}}) {
        url = replace_all(std::move(url), "{{" + name + "}}", value);
        url = replace_all(std::move(url), "%7B%7B" + name + "%7D%7D", value);
        url = replace_all(std::move(url), "%7b%7b" + name + "%7d%7d", value);
    }
    return url;
}

Result<TreeManifest> read_own_tree(const std::string& tree, const std::string& executable) {
    std::error_code error;
    fs::path root = tree;
    fs::path file = root / k_manifest_name;
    if (!fs::is_regular_file(fs::symlink_status(file, error)))
        return fail(std::string("没有文件清单 ") + k_manifest_name);
    auto size = fs::file_size(file, error);
    std::string text;
    if (!error && size <= k_max_manifest) {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto manifest = parse_manifest(text);
    if (!manifest) return fail(std::string("文件清单 ") + k_manifest_name + " " + manifest.error());
    if (!manifest->files.contains(executable)) return fail("文件清单中没有 " + executable);

    // Every entry must be named with its own kind. A folder not named is not
    // entered: it is a stranger as a whole.
    std::vector<std::string> strangers;
    fs::recursive_directory_iterator walk(root, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        std::string name = walk->path().lexically_relative(root).string();
        auto status = walk->symlink_status(error);
        if (error) break;
        bool as_file = manifest->files.contains(name) || name == k_manifest_name;
        bool as_folder = manifest->folders.contains(name);
        if (!as_file && !as_folder) {
            strangers.push_back(name);
            if (fs::is_directory(status)) walk.disable_recursion_pending();
            continue;
        }
        if (fs::is_symlink(status)) return fail(name + " 是符号链接");
        if (as_file ? !fs::is_regular_file(status) : !fs::is_directory(status)) return fail(name + " 与文件清单不符");
    }
    if (error) return fail("无法读取目录: " + error.message());
    if (!strangers.empty()) {
        std::sort(strangers.begin(), strangers.end());
        if (strangers.size() == 1) return fail(strangers[0] + " 不在文件清单中");
        return fail(strangers[0] + " 等 " + std::to_string(strangers.size()) + " 项不在文件清单中");
    }
    return manifest;
}

void remove_own_files(const std::string& tree, const TreeManifest& manifest) {
    fs::path root = tree;
    std::error_code ignored;
    auto remove_file = [&](const fs::path& path) {
        if (fs::is_regular_file(fs::symlink_status(path, ignored))) fs::remove(path, ignored);
    };
    for (const auto& name : manifest.files) remove_file(root / name);
    remove_file(root / k_manifest_name);
    // Deepest first; a folder that still holds something stays.
    std::vector<std::string> folders(manifest.folders.begin(), manifest.folders.end());
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    for (const auto& name : folders) {
        if (fs::is_directory(fs::symlink_status(root / name, ignored))) fs::remove(root / name, ignored);
    }
    fs::remove(root, ignored);
}

Package::~Package() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

Result<Updater> Updater::build(UpdaterConfig config) {
    if (config.endpoints.empty()) return fail("没有配置更新端点");
    if (!parse(config.current_version)) return fail("当前版本号无法解析: " + config.current_version);
    auto key = NORVU_TRY(parse_public_key(config.pubkey));
    return Updater(std::move(config), std::move(key));
}

Result<std::optional<Update>> Updater::check() const {
    std::string last_error;
    auto options = download_options("application/json", k_max_answer, config_);
    options.timeout_seconds = config_.answer_timeout_seconds;
    for (const auto& endpoint : config_.endpoints) {
        auto response = platform::download(fill_endpoint(endpoint, config_), options);
        if (!response) {
            last_error = response.error();
            continue;
        }
        // 204: the server has nothing newer for us.
        if (response->status == 204) return std::nullopt;
        if (response->status < 200 || response->status > 299) {
            last_error = "更新服务器应答状态 " + std::to_string(response->status);
            continue;
        }
        auto update = NORVU_TRY(read_endpoint_answer(response->body, config_.target, config_.arch));
        auto order = compare_versions(update.version, config_.current_version);
        if (!order || *order <= 0) return std::nullopt;
        return std::optional<Update>(std::move(update));
    }
    return fail(last_error);
}

Result<TreeManifest> Updater::check_install_folder() const {
    fs::path tree = tree_of(config_);
    auto own = read_own_tree(tree.string(), config_.executable_name);
    if (!own)
        return fail("程序所在的目录 " + tree.string() + " 不是本程序专用的目录（" + own.error() +
                    "），为免删除其中的其他文件，不在此安装更新");
    return own;
}

Result<Package> Updater::download(const Update& update) const {
    fs::path tree = tree_of(config_);
    // No bound on the whole transfer: a slow link takes as long as it takes.
    auto file = platform::download_to_file(
        update.url, download_options("application/octet-stream", k_max_package, config_),
        (tree.parent_path() / ("." + tree.filename().string() + ".package-")).string());
    if (!file) return fail("下载更新包失败: " + file.error());
    Package package(file->path, file->size);
    if (file->status < 200 || file->status > 299) return fail("下载更新包失败: HTTP " + std::to_string(file->status));
    return package;
}

Result<void> Updater::verify(const Package& package, const std::string& signature) const {
    return verify_file_signature(package.path(), signature, key_);
}

Result<void> Updater::install(const Package& package) const {
    std::lock_guard<std::mutex> one_at_a_time(install_mutex());
    fs::path tree = tree_of(config_);
    fs::path parent = tree.parent_path();
    std::string base = tree.filename().string();
    Leftovers leftovers;

    auto made = platform::make_temporary_folder((parent / ("." + base + ".update-")).string());
    if (!made) return fail("无法创建更新目录: " + std::string(std::strerror(made.error())));
    fs::path staging = *made;
    leftovers.paths.push_back(staging);

    auto unpacked = run({"tar", "-xzf", package.path(), "-C", staging.string(), "--no-same-owner"});
    if (!unpacked) return fail("解压更新包失败: " + unpacked.error());
    if (*unpacked != 0) return fail("解压更新包失败: tar 退出状态 " + std::to_string(*unpacked));

    // A package made of one top folder holds the tree inside it.
    fs::path root = staging;
    std::error_code error;
    if (!fs::exists(root / config_.executable_name, error)) {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(root, error)) entries.push_back(entry.path());
        if (entries.size() == 1 && fs::is_directory(entries[0], error)) root = entries[0];
    }
    if (!platform::is_executable_file((root / config_.executable_name).string()))
        return fail("更新包中没有可执行文件 " + config_.executable_name);
    // Installed, the package's tree must be one the next update may replace.
    if (auto whole = read_own_tree(root.string(), config_.executable_name); !whole)
        return fail("更新包不是完整的程序目录（" + whole.error() + "）");
    (void)platform::set_mode(root.string(), 0755);

    // Checked as late as can be: what the exchange takes away must be
    // the program's alone.
    auto old_manifest = NORVU_TRY(check_install_folder());

    // One atomic exchange: at every moment either the old or the new tree is
    // in place under the program's path.
    if (auto exchanged = platform::exchange_paths(root.string(), tree.string()); !exchanged)
        return fail("替换程序目录失败: " + std::string(std::strerror(exchanged.error())));
    // The old tree now sits where the new one was unpacked. Only what its
    // manifest names goes: an entry that came in meanwhile stays there.
    leftovers.paths.clear();
    remove_own_files(root.string(), old_manifest);
    fs::remove(staging, error);
    return {};
}

}  // namespace norvu::updater
