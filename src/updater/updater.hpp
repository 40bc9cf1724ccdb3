#pragma once

// The updater service: asks the update endpoint for a newer version,
// downloads its package, checks the package's minisign signature against the
// compiled-in key and installs it in place of the program tree.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
    long timeout_seconds = 60;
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

class Updater {
public:
    static Result<Updater> build(UpdaterConfig config);

    // A newer version, none when the newest is not newer than ours.
    Result<std::optional<Update>> check() const;
    Result<std::vector<uint8_t>> download(const Update& update) const;
    Result<void> verify(std::span<const uint8_t> package, const std::string& signature) const;
    // Unpacks the .tar.gz next to the program tree and swaps it in with one
    // rename; the old tree is left whole on any failure. Installs run one at
    // a time in the process.
    Result<void> install(std::span<const uint8_t> package) const;

    const UpdaterConfig& config() const { return config_; }
    std::string executable_path() const { return config_.install_dir + "/" + config_.executable_name; }

private:
    Updater(UpdaterConfig config, PublicKey key) : config_(std::move(config)), key_(key) {}
    UpdaterConfig config_;
    PublicKey key_;
};

}  // namespace norvu::updater
