#pragma once

// The updater service: asks the update endpoint for a newer version,
// downloads its package, checks the package's minisign signature against the
// compiled-in key and installs it in place of the program tree.
//
// The program's tree is a folder that holds nothing but the program: its
// files are named in the manifest `norvu.manifest` beside the executable
// (the build writes it), and a package is such a tree with its own manifest.
// The manifest's first line is "norvu-files 1", then one path a line,
// relative to the tree, a folder's with a "/" after it. An install replaces
// a tree only when every entry in it is named there, so a copy of the
// program in a folder of other files (a bin folder, the build's output) is
// refused and left as it is.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "updater/minisign.hpp"

namespace norvu::updater {

struct UpdaterConfig {
    // URL templates with {{target}}, {{arch}}, {{current_version}} (plain or
    // percent-encoded); tried in order until one answers.
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string current_version;
    std::string target = "linux";
    std::string arch;
    // The installed program tree and the executable inside it.
    std::string install_dir;
    std::string executable_name;
    // Only the unit tests' stand-in server speaks plain HTTP; the program's
    // own configuration never sets this.
    bool allow_plain_http = false;
    // The endpoint's answer is short: its whole transfer is bound.
    long answer_timeout_seconds = 60;
    // A package takes as long as the link needs; only a link slower than
    // 1 KiB/s for this many seconds on end fails it.
    long stall_seconds = 60;
};

struct Update {
    std::string version;
    std::string url;
    std::string signature;
    std::string notes;
};

// Semantic-version order: -1, 0, 1. Unparsable texts are none.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The endpoint's JSON answer: either {version, url, signature, notes} or
// {version, notes, platforms: {"<target>-<arch>": {url, signature}}}.
Result<Update> read_endpoint_answer(std::string_view body, const std::string& target, const std::string& arch);

std::string fill_endpoint(std::string url, const UpdaterConfig& config);

inline constexpr const char* k_manifest_name = "norvu.manifest";

// What a tree's manifest names, as paths relative to the tree.
struct TreeManifest {
    std::set<std::string> files;
    std::set<std::string> folders;
};

// The manifest of `tree`, when the tree is the program's own: the manifest
// names `executable` and every entry the tree holds, none of them a link.
// Otherwise the reason, in words.
Result<TreeManifest> read_own_tree(const std::string& tree, const std::string& executable);

// Removes from `tree` what `manifest` names, its manifest, and then the
// tree's folder if nothing is left; anything else stays where it is.
void remove_own_files(const std::string& tree, const TreeManifest& manifest);

// A downloaded package: a file of its own beside the program tree, removed
// when this goes.
class Package {
public:
    Package(std::string path, uint64_t size) : path_(std::move(path)), size_(size) {}
    Package(Package&& other) noexcept : path_(std::exchange(other.path_, {})), size_(other.size_) {}
    Package& operator=(Package&&) = delete;
    ~Package();
    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }

private:
    std::string path_;
    uint64_t size_;
};

class Updater {
public:
    static Result<Updater> build(UpdaterConfig config);

    // A newer version, none when the newest is not newer than ours.
    Result<std::optional<Update>> check() const;
    // The manifest of the folder that holds the program when that folder is
    // the program's own tree, so that an install may replace it; otherwise a
    // refusal that names the folder.
    Result<TreeManifest> check_install_folder() const;
    // Streams the package to its file beside the program tree.
    Result<Package> download(const Update& update) const;
    Result<void> verify(const Package& package, const std::string& signature) const;
    // Unpacks the .tar.gz next to the program tree and swaps it in with one
    // rename; the old tree is left whole on any failure, and only what its
    // manifest names is removed afterwards. Installs run one at a time in
    // the process.
    Result<void> install(const Package& package) const;

    const UpdaterConfig& config() const { return config_; }
    std::string executable_path() const { return config_.install_dir + "/" + config_.executable_name; }

private:
    Updater(UpdaterConfig config, PublicKey key) : config_(std::move(config)), key_(key) {}
    UpdaterConfig config_;
    PublicKey key_;
};

}  // namespace norvu::updater
