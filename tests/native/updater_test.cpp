/*
 * Tests the self-updater against real minisign keys and a small HTTP server on the loopback
 * address: signature checks for both signature forms, version ordering, parsing of endpoint
 * answers and URL placeholders, and install_update from the check through download, verification,
 * the tree check and the swap. Helpers write and read files, call the minisign and tar tools
 * through the shell, and base64-encode signatures as the endpoint carries them. UpdateFixture
 * builds an installed 1.0.4 tree with its manifest, a signed 1.0.5 package and a server routing
 * both the endpoint answer and the package. Each install test then reroutes the server and checks
 * the outcome and what is left on disk. Work done by background tasks is awaited by polling with
 * wait_until.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <map>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "windows/main_panel.hpp"
#include "app/pending_update.hpp"
#include "app/updates.hpp"
#include "fixture.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using norvu::updater::compare_versions;
using norvu::updater::parse_public_key;
using norvu::updater::verify_signature;

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, because the
// iterator range is empty from the start.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates and writes through a temporary stream, in binary so no newline is translated; the file
// is closed when the statement ends.
void spill(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs the command through the shell with std::system and hands back its raw status, so callers
// compare it with 0 for success.
int sh(const std::string& command) { return std::system(command.c_str()); }

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A folder for one test: throwaway minisign keys made by the real tool.
struct Workspace {
    // Declared before root, so dir is built first and root can copy its path; helpers join file
    // names onto root.
    norvu::test::TempDir dir{"norvu-update"};
    fs::path root = dir.path;
    // Makes key `name` (name.pub, name.sec) and answers the public key file.
    std::string make_key(const std::string& name) {
        // -W makes a key without a password, so signing never stops to prompt; paths are
        // single-quoted for the shell and the tool's output is discarded, leaving only the exit
        // status to check.
        EXPECT_EQ(sh("minisign -G -W -p '" + (root / (name + ".pub")).string() + "' -s '" +
                     (root / (name + ".sec")).string() + "' >/dev/null 2>&1"),
                  0);
        // The whole .pub file is returned, comment line included, which is the form
        // parse_public_key and the updater configuration take.
        return slurp(root / (name + ".pub"));
    }
    // Signs a file; `legacy` for the plain "Ed" form.
    std::string sign(const fs::path& file, const std::string& key, bool legacy, const std::string& comment = "norvu") {
        // The signature goes beside the signed file under the same name plus ".minisig".
        fs::path signature = file.string() + ".minisig";
        // -l asks for the legacy signature over the raw file; without it minisign signs a hash of
        // the file. -t sets the trusted comment, which the signature also covers.
        EXPECT_EQ(
            sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (root / (key + ".sec")).string() +
               "' -m '" + file.string() + "' -x '" + signature.string() + "' -t '" + comment + "' >/dev/null 2>&1"),
            0);
        return slurp(signature);
    }
};

// Standard base64 with '=' padding: every three input bytes become four characters. For "Ma" the
// chunk is 0x4D6100, giving indexes 19, 22 and 4, so "TWE" and one '=' for the missing third byte.
std::string base64(const std::string& text) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        // Casting to uint8_t first keeps bytes above 0x7F from sign-extending into the upper bits
        // of the chunk.
        uint32_t chunk = static_cast<uint8_t>(text[i]) << 16;
        if (i + 1 < text.size()) chunk |= static_cast<uint8_t>(text[i + 1]) << 8;
        if (i + 2 < text.size()) chunk |= static_cast<uint8_t>(text[i + 2]);
        out += k_alphabet[(chunk >> 18) & 63];
        out += k_alphabet[(chunk >> 12) & 63];
        // A missing second byte turns the third character into '=', a missing third byte the
        // fourth, so "a" alone ends in "==".
        out += i + 1 < text.size() ? k_alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < text.size() ? k_alphabet[chunk & 63] : '=';
    }
    return out;
}

// How the stand-in sends a body: all at once, at a pace, or a part of it
// and then nothing while the connection stays open.
struct Pace {
    // Zero sends the body in one piece with no pauses.
    size_t bytes_per_second = 0;
    // npos never stalls; any smaller value sends only that many bytes and then holds the
    // connection open.
    size_t stall_after = std::string::npos;
};

// A stand-in update server on 127.0.0.1: path -> status and body. Bodies are
// shared, never copied, so a test can weigh what the program itself holds.
class StandInServer {
public:
    // The zeroed port asks the kernel for any free one, which getsockname then reads back; port_
    // is set before the serving thread starts, so url() is ready as soon as the constructor
    // returns.
    StandInServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(fd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ is set before the socket is shut down so a paced or stalled body loop ends too;
    // shutting down and closing the socket makes the blocked accept fail, which lets serve return
    // and join finish.
    ~StandInServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // A later route for the same path replaces the earlier one; the body is kept behind a shared
    // pointer, so each request's copy of the route shares the bytes.
    void route(const std::string& path, int status, std::string body, Pace pace = {}) {
        std::lock_guard<std::mutex> held(mutex_);
        routes_[path] = {status, std::make_shared<const std::string>(std::move(body)), pace};
    }
    // A copy of every request head received so far, in arrival order.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> held(mutex_);
        return requests_;
    }

private:
    // What an unrouted path answers: 404 with a short body.
    struct Route {
        int status = 404;
        std::shared_ptr<const std::string> body = std::make_shared<const std::string>("not here");
        Pace pace;
    };
    // False when the client went away.
    static bool send_all(int client, const char* data, size_t size) {
        for (size_t done = 0; done < size;) {
            // A client that gave up early must not take the test down with SIGPIPE.
            ssize_t wrote = send(client, data + done, size - done, MSG_NOSIGNAL);
            // An error or a closed connection ends the answer early.
            if (wrote <= 0) return false;
            done += static_cast<size_t>(wrote);
        }
        return true;
    }
    // A 204 route sends no body bytes at all.
    void send_body(int client, const Route& route) {
        std::string_view body = route.status == 204 ? std::string_view() : std::string_view(*route.body);
        size_t end = std::min(body.size(), route.pace.stall_after);
        // At a pace, one twentieth of the rate goes out every 50 ms, at least one byte: 16 KiB/s
        // gives 819-byte pieces. Without a pace the piece is the whole sendable part.
        size_t piece = route.pace.bytes_per_second ? std::max<size_t>(route.pace.bytes_per_second / 20, 1) : end;
        // Checking stop_ lets the destructor end a slow body instead of waiting it out.
        for (size_t done = 0; done < end && !stop_;) {
            size_t size = std::min(piece, end - done);
            if (!send_all(client, body.data() + done, size)) return;
            done += size;
            if (route.pace.bytes_per_second) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A stalled answer: the connection stays open, silent, until the
        // client leaves or the test ends.
        if (end < body.size()) {
            char ignored;
            // With MSG_DONTWAIT, recv returns 0 only once the client has closed; -1 means nothing
            // arrived yet, so the loop polls every 20 ms until the client leaves or the server
            // stops.
            while (!stop_ && recv(client, &ignored, 1, MSG_DONTWAIT) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Serves one connection at a time, in order; each is read up to the blank line that ends the
    // headers, answered and closed.
    void serve() {
        while (!stop_) {
            int client = accept(fd_, nullptr, nullptr);
            // accept fails once the destructor has closed the listening socket, which ends the
            // thread.
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = read(client, buffer, sizeof buffer);
                // A closed or failed read stops collecting the head even if it is incomplete.
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            // The path sits between the four-character method prefix and the next space: "GET
            // /pkg.tar.gz HTTP/1.1" gives "/pkg.tar.gz".
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            Route route;
            {
                std::lock_guard<std::mutex> held(mutex_);
                // Only the head before the blank line is recorded; tests read it for the Accept
                // header and for whether a package was fetched.
                requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
                // The route is copied while the mutex is held, so a test rerouting from its own
                // thread cannot change it mid-answer.
                if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
            }
            // Content-Length is always the full body size, so a stalled or cut body leaves the
            // client waiting for bytes that never come.
            std::string head = "HTTP/1.1 " + std::to_string(route.status) +
                               " X\r\nContent-Length: " + std::to_string(route.body->size()) +
                               "\r\nConnection: close\r\n\r\n";
            // The body follows only if the head went out whole.
            if (send_all(client, head.data(), head.size())) send_body(client, route);
            close(client);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards routes_ and requests_, which the test thread and the serving thread both touch.
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
};

// Polls every 10 ms for up to 3000 rounds, about 30 seconds, and answers the condition as it
// stands at the end.
template <class Done>
bool wait_until(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

}  // namespace

// Each form is signed with a trusted comment and must verify from bytes, from the file and from
// base64, and must fail for changed bytes, another key, a changed comment or a truncated
// signature.
TEST(Minisign, VerifiesBothFormsWithTheirTrustedComment) {
    Workspace ws;
    auto key = parse_public_key(ws.make_key("release"));
    ASSERT_TRUE(key.has_value()) << key.error();
    auto other = parse_public_key(ws.make_key("other"));
    ASSERT_TRUE(other.has_value());
    spill(ws.root / "package", "the package bytes");
    auto message = bytes_of(slurp(ws.root / "package"));

    // true makes the legacy signature, false the hashed one.
    for (bool legacy : {true, false}) {
        std::string signature = ws.sign(ws.root / "package", "release", legacy, "version 1.0.5");
        EXPECT_TRUE(verify_signature(message, signature, *key).has_value()) << legacy;
        // Read from the file itself, as a downloaded package is.
        EXPECT_TRUE(norvu::updater::verify_file_signature((ws.root / "package").string(), signature, *key).has_value())
            << legacy;
        // The other file differs from the signed one in its last character, and the failure must
        // be the exact error.
        spill(ws.root / "other-package", "the package bytez");
        EXPECT_EQ(norvu::updater::verify_file_signature((ws.root / "other-package").string(), signature, *key),
                  norvu::fail("更新包签名校验失败"))
            << legacy;
        // As the endpoint carries it: the whole file in one line of base64.
        EXPECT_TRUE(verify_signature(message, base64(signature), *key).has_value()) << legacy;

        auto tampered = message;
        // Flips the lowest bit of the fourth byte, enough to change the message.
        tampered[3] ^= 1;
        EXPECT_FALSE(verify_signature(tampered, signature, *key).has_value());
        EXPECT_FALSE(verify_signature(message, signature, *other).has_value()) << "another key";

        std::string comment_changed = signature;
        // 13 is the length of "version 1.0.5", so only the version text inside the trusted comment
        // changes.
        comment_changed.replace(comment_changed.find("version 1.0.5"), 13, "version 9.9.9");
        EXPECT_FALSE(verify_signature(message, comment_changed, *key).has_value()) << "trusted comment";

        // Cuts at nothing, at 40 characters, just before the trusted comment line and 20
        // characters short of the end; each must be refused.
        for (size_t keep : {size_t{0}, size_t{40}, signature.find("trusted comment"), signature.size() - 20})
            EXPECT_FALSE(verify_signature(message, signature.substr(0, keep), *key).has_value())
                << "truncated " << keep;
    }
    // The compiled-in key is a well-formed key file.
    EXPECT_TRUE(parse_public_key(norvu::context::generated_context(nullptr).app_config.updater.pubkey).has_value());
    // Text that is not a key file must be refused, not misread.
    EXPECT_FALSE(parse_public_key("not a key").has_value());
}

// Leading "v" is accepted, build metadata after '+' is ignored, pre-releases rank below the
// release, numeric pre-release parts compare as numbers (2 before 10) and rank below alphanumeric
// ones; two-part, zero-padded or non-numeric versions give no order.
TEST(Versions, CompareAsSemanticVersions) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    for (const Case& c :
         {Case{"1.0.5", "1.0.4", 1}, Case{"1.0.4", "1.0.4", 0}, Case{"1.0.3", "1.0.4", -1}, Case{"1.10.0", "1.9.9", 1},
          Case{"v2.0.0", "1.0.4", 1}, Case{"1.0.5-beta.1", "1.0.4", 1}, Case{"1.0.4-beta.1", "1.0.4", -1},
          Case{"1.0.4-beta.2", "1.0.4-beta.10", -1}, Case{"1.0.4-alpha", "1.0.4-1", 1},
          Case{"1.0.4+build.7", "1.0.4", 0}, Case{"1.0", "1.0.4", std::nullopt}, Case{"01.0.4", "1.0.4", std::nullopt},
          Case{"latest", "1.0.4", std::nullopt}})
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

// The flat shape loses its "v"; the per-target shape picks the "linux-x86_64" entry. Empty text,
// an array, broken JSON, a missing or non-string version, a non-version, a missing url or
// signature, or no entry for this target must all be refused.
TEST(EndpointAnswer, ReadsBothShapesAndRefusesMalformedOnes) {
    auto flat = norvu::updater::read_endpoint_answer(
        R"({"version": "v1.0.5", "notes": "修复", "url": "https://x/p.tar.gz", "signature": "sig"})", "linux",
        "x86_64");
    ASSERT_TRUE(flat.has_value()) << flat.error();
    EXPECT_EQ(flat->version, "1.0.5");
    EXPECT_EQ(flat->url, "https://x/p.tar.gz");
    auto per_target = norvu::updater::read_endpoint_answer(
        R"({"version": "1.0.5", "platforms": {"darwin-x86_64": {"url": "a", "signature": "b"},
            "linux-x86_64": {"url": "c", "signature": "d"}}})",
        "linux", "x86_64");
    ASSERT_TRUE(per_target.has_value()) << per_target.error();
    EXPECT_EQ(per_target->url, "c");
    EXPECT_EQ(per_target->signature, "d");
    for (const char* bad :
         {"", "[]", "{", R"({"url": "a", "signature": "b"})", R"({"version": 105, "url": "a", "signature": "b"})",
          R"({"version": "soon", "url": "a", "signature": "b"})", R"({"version": "1.0.5", "signature": "b"})",
          R"({"version": "1.0.5", "url": "a"})",
          R"({"version": "1.0.5", "platforms": {"darwin-x86_64": {"url": "a", "signature": "b"}}})"})
        EXPECT_FALSE(norvu::updater::read_endpoint_answer(bad, "linux", "x86_64").has_value()) << bad;
}

// Placeholders are replaced whether written literally or percent-encoded, and the encoding's hex
// may be upper or lower case.
TEST(EndpointAnswer, FillsThePlaceholders) {
    norvu::updater::UpdaterConfig config;
    config.target = "linux";
    config.arch = "x86_64";
    config.current_version = "1.0.4";
    EXPECT_EQ(
        norvu::updater::fill_endpoint("https://h/api/desktop/update/{{target}}/{{arch}}/{{current_version}}", config),
        "https://h/api/desktop/update/linux/x86_64/1.0.4");
    EXPECT_EQ(norvu::updater::fill_endpoint(
                  "https://h/u/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?v=%7B%7Bcurrent_version%7D%7D", config),
              "https://h/u/linux/x86_64?v=1.0.4");
    // The program's own endpoint: https, this target, this version.
    norvu::test::TestApp app;
    // Built from the application's own configuration, not from a test one.
    auto service = norvu::app::make_updater_service(*app.app);
    ASSERT_EQ(service->config().endpoints.size(), 1u);
    std::string endpoint = norvu::updater::fill_endpoint(service->config().endpoints[0], service->config());
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/api/desktop/update/linux/x86_64/1.0.4")) << endpoint;
    EXPECT_FALSE(service->config().allow_plain_http);
}

namespace {

// The program's tree as the build lays it out: its files, and the manifest
// naming them.
const char* const k_manifest = "norvu-files 1\nNV畅格\nweb-extensions/\nweb-extensions/norvu-web-extension.so\n";
// The newer package's tree: its own manifest, with a folder the old one had not.
const char* const k_next_manifest = "norvu-files 1\nNV畅格\nlib/\nlib/data.txt\n";

// Every entry under `root`, links not followed: its kind, permissions and
// bytes, or where a link points.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keyed by the path under root; the value combines kind, permission bits and content, or a
    // link's target, so comparing two snapshots shows any change in the tree.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        // symlink_status reports a link as a link, so nothing is followed outside root.
        auto status = entry.symlink_status();
        std::string perms = std::to_string(static_cast<unsigned>(status.permissions()));
        if (fs::is_symlink(status))
            entries[name] = "link " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status))
            entries[name] = "folder " + perms;
        else
            entries[name] = "file " + perms + " " + slurp(entry.path());
    }
    return entries;
}

// An installed program tree, a newer package of it signed with the release
// key, and the stand-in server that offers it.
struct UpdateFixture {
    Workspace ws;
    StandInServer server;
    norvu::test::TestApp app;
    // Declared after ws, so ws.root already exists when this path is built.
    fs::path tree = ws.root / "opt" / "norvu";
    std::string package;
    std::string signature;

    // Order matters: keys first, then the installed 1.0.4 tree with its manifest, then the 1.0.5
    // tree with an extra lib folder, packed and signed with the release key in the hashed form;
    // the configuration is adjusted last, the service registered, and only then are the package
    // and endpoint answer routed.
    explicit UpdateFixture(const std::function<void(norvu::updater::UpdaterConfig&)>& adjust = {}) {
        std::string pub = ws.make_key("release");
        ws.make_key("other");
        fs::create_directories(tree);
        write_program(tree, "1.0.4");
        spill(tree / "norvu.manifest", k_manifest);
        fs::path next = ws.root / "next";
        fs::create_directories(next / "lib");
        write_program(next, "1.0.5");
        spill(next / "lib" / "data.txt", "new data");
        spill(next / "norvu.manifest", k_next_manifest);
        package = pack(next, "pkg.tar.gz");
        signature = ws.sign(ws.root / "pkg.tar.gz", "release", false);

        norvu::updater::UpdaterConfig config;
        config.endpoints = {server.url("/api/desktop/update/{{target}}/{{arch}}/{{current_version}}")};
        // The whole public key file goes in base64, as the configuration carries it.
        config.pubkey = base64(pub);
        config.current_version = "1.0.4";
        config.arch = "x86_64";
        config.install_dir = tree.string();
        config.executable_name = "NV畅格";
        // Needed because the local server speaks plain HTTP.
        config.allow_plain_http = true;
        config.answer_timeout_seconds = 10;
        // Runs after every default so a test can override any of them, such as a timeout.
        if (adjust) adjust(config);
        app.app->add_service("updater", std::make_shared<norvu::app::UpdaterService>(config));
        server.route("/pkg.tar.gz", 200, package);
        offer("1.0.5", "/pkg.tar.gz", signature);
    }
    // A shell script that prints its version, readable, writable and runnable by the owner only;
    // installed_version compares its text.
    static void write_program(const fs::path& folder, const std::string& version) {
        spill(folder / "NV畅格", "#!/bin/sh\necho " + version + "\n");
        fs::permissions(folder / "NV畅格", fs::perms::owner_all);
    }
    // Packs `folder` as ws.root/name; its bytes.
    std::string pack(const fs::path& folder, const std::string& name) {
        // -C with "." makes every archive entry relative to the folder, so it unpacks as a tree of
        // its own.
        EXPECT_EQ(sh("tar -czf '" + (ws.root / name).string() + "' -C '" + folder.string() + "' ."), 0);
        return slurp(ws.root / name);
    }
    // The endpoint path is the configured one with this fixture's target, arch and version filled
    // in; the signature goes base64-encoded, as the endpoint carries it.
    void offer(const std::string& version, const std::string& path, const std::string& sig) {
        server.route(
            "/api/desktop/update/linux/x86_64/1.0.4", 200,
            json{{"version", version}, {"notes", "修复若干问题"}, {"url", server.url(path)}, {"signature", base64(sig)}}
                .dump());
    }
    std::string installed_version() { return slurp(tree / "NV畅格"); }
    // Names beside the tree; a test expecting only "norvu" checks that no staging, download or
    // backup folder was left.
    std::vector<std::string> siblings() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tree.parent_path())) names.push_back(entry.path().filename());
        return names;
    }
    // True once any request head names a .tar.gz, meaning a download began.
    bool package_requested() {
        auto requests = server.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const std::string& r) { return r.find(".tar.gz") != std::string::npos; });
    }
    // Runs install_update and answers its failure text ("" when it installed).
    std::string failed_install() {
        // Waits for an answer or a restart; exactly one answer with ok false is expected, and its
        // JSON string is decoded. A restart leaves no answer and yields "".
        auto answer = app.invoke("install_update");
        EXPECT_TRUE(wait_until([&] { return answer->answers == 1 || app.platform->exit_code().has_value(); }))
            << "no answer";
        EXPECT_EQ(answer->answers, 1) << "installed and restarted";
        EXPECT_FALSE(answer->ok);
        return answer->answers ? json::parse(answer->json).get<std::string>() : "";
    }
};

}  // namespace

TEST(InstallUpdate, ReplacesTheTreeAndRestarts) {
    UpdateFixture f;
    // Capturing starts before the call so the log lines the install task writes later are all
    // caught.
    testing::internal::CaptureStderr();
    auto answer = f.app.invoke("install_update");
    // Zero answers at this point shows the call only queued the work.
    EXPECT_EQ(answer->answers, 0) << "handed to a task; the dispatcher returns at once";
    ASSERT_TRUE(wait_until([&] { return f.app.platform->exit_code().has_value(); }));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.app.platform->exit_code(), 2147483647);
    EXPECT_EQ(answer->answers, 0) << "a successful install never answers";
    EXPECT_EQ(log, "[updater] 用户确认安装新版本: v1.0.5\n[updater] 新版本 v1.0.5 已安装，准备重启\n");
    EXPECT_EQ(f.installed_version(), "#!/bin/sh\necho 1.0.5\n");
    EXPECT_EQ(slurp(f.tree / "lib" / "data.txt"), "new data");
    EXPECT_EQ(slurp(f.tree / "norvu.manifest"), k_next_manifest) << "the next update may replace it too";
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"}) << "nothing left beside the tree";
    // The restart goes to the program inside the replaced tree.
    EXPECT_EQ(norvu::app::take_restart_target(), (f.tree / "NV畅格").string());
    auto requests = f.server.requests();
    ASSERT_GE(requests.size(), 2u);
    // The last request is the package download, which asks for raw bytes.
    EXPECT_NE(requests.back().find("Accept: application/octet-stream"), std::string::npos) << requests.back();
}

// The program copied into a folder that is not its own tree (a bin folder
// beside other programs, the build's output): an install there would take
// every other entry with it, so it is refused before anything is fetched.
TEST(InstallUpdate, RefusesAFolderThatIsNotTheProgramsOwnAndTouchesNothing) {
    // Each case gets a fresh fixture, spoils the tree one way, snapshots the parent folder and
    // expects the refusal, the case's reason, no change, no download and no restart.
    struct Case {
        const char* what;
        std::function<void(const fs::path& tree, const fs::path& beside)> arrange;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the program alone, no manifest",
         [](const fs::path& tree, const fs::path&) {
             fs::remove(tree / "norvu.manifest");
             spill(tree / "notes.txt", "mine");
         },
         "没有文件清单 norvu.manifest"},
        {"an empty manifest", [](const fs::path& tree, const fs::path&) { spill(tree / "norvu.manifest", ""); },
         "文件清单 norvu.manifest 格式不正确"},
        {"a manifest that does not name the program",
         [](const fs::path& tree, const fs::path&) {
             spill(tree / "norvu.manifest", "norvu-files 1\nnotes.txt\n");
             spill(tree / "notes.txt", "mine");
         },
         "文件清单中没有 NV畅格"},
        {"a note", [](const fs::path& tree, const fs::path&) { spill(tree / "notes.txt", "笔记\n"); },
         "notes.txt 不在文件清单中"},
        {"a dotfile", [](const fs::path& tree, const fs::path&) { spill(tree / ".profile", "export A=1\n"); },
         ".profile 不在文件清单中"},
        {"another program",
         [](const fs::path& tree, const fs::path&) {
             spill(tree / "backup.sh", "#!/bin/sh\necho backup\n");
             fs::permissions(tree / "backup.sh", fs::perms::owner_all);
         },
         "backup.sh 不在文件清单中"},
        {"a symbolic link",
         [](const fs::path& tree, const fs::path&) { fs::create_symlink("/etc/hostname", tree / "host"); },
         "host 不在文件清单中"},
        {"a subfolder with files",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / "share" / "doc");
             spill(tree / "share" / "doc" / "a.txt", "a");
         },
         "share 不在文件清单中"},
        {"a stranger inside the program's own folder",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / "web-extensions");
             spill(tree / "web-extensions" / "norvu-web-extension.so", "module");
             spill(tree / "web-extensions" / "other.so", "someone else's");
         },
         "web-extensions/other.so 不在文件清单中"},
        {"the program's folder name is a link to another folder",
         [](const fs::path& tree, const fs::path& beside) {
             fs::create_directories(beside / "elsewhere");
             spill(beside / "elsewhere" / "kept.txt", "kept");
             fs::create_directory_symlink("../elsewhere", tree / "web-extensions");
         },
         "web-extensions 是符号链接"},
        {"a file where the manifest names a folder",
         [](const fs::path& tree, const fs::path&) { spill(tree / "web-extensions", "a file"); },
         "web-extensions 与文件清单不符"},
    };
    for (const Case& c : cases) {
        UpdateFixture f;
        // The tree's folder and a folder beside it.
        fs::path opt = f.tree.parent_path();
        c.arrange(f.tree, opt);
        auto before = snapshot(opt);
        std::string error = f.failed_install();
        EXPECT_TRUE(error.starts_with("程序所在的目录 " + f.tree.string() + " 不是本程序专用的目录"))
            << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(snapshot(opt), before) << c.what << ": every file as it was";
        EXPECT_FALSE(f.package_requested()) << c.what << ": refused before the download";
        EXPECT_FALSE(f.app.platform->exit_code().has_value()) << c.what;
    }
}

// What leaves with an old tree is what its manifest names; an entry that
// came in after the check stays.
TEST(InstallUpdate, TheOldTreeLosesOnlyWhatItsManifestNames) {
    // The manifest also names lib/gone.so, which does not exist; removal must go on past it.
    norvu::test::TempDir dir{"norvu-own-tree"};
    fs::path root = dir.path;
    fs::path tree = root / "old";
    fs::create_directories(tree / "lib" / "deep");
    spill(tree / "NV畅格", "program");
    spill(tree / "lib" / "a.so", "a");
    spill(tree / "lib" / "deep" / "b.dat", "b");
    spill(tree / "norvu.manifest", "norvu-files 1\nNV畅格\nlib/\nlib/a.so\nlib/deep/\nlib/deep/b.dat\nlib/gone.so\n");
    auto manifest = norvu::updater::read_own_tree(tree.string(), "NV畅格");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();

    // Whole: nothing is left, the folder neither.
    fs::copy(tree, root / "whole", fs::copy_options::recursive);
    // Every entry in the copy is named, so the folders empty and the tree folder itself goes too.
    norvu::updater::remove_own_files((root / "whole").string(), *manifest);
    EXPECT_FALSE(fs::exists(root / "whole"));

    spill(tree / "lib" / "deep" / "late.txt", "came in after the check");
    spill(tree / "late.txt", "so did this");
    // A link in no manifest stays like the late files, which also keeps lib and lib/deep from
    // being removed.
    fs::create_symlink("NV畅格", tree / "lib" / "a.so.link");
    norvu::updater::remove_own_files(tree.string(), *manifest);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) left.push_back(fs::relative(entry.path(), tree));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"late.txt", "lib", "lib/a.so.link", "lib/deep", "lib/deep/late.txt"}));
    EXPECT_EQ(slurp(tree / "lib" / "deep" / "late.txt"), "came in after the check");
}

// One fixture throughout: each step reroutes the offer, expects one exact failure and checks the
// old tree, no leftovers beside it and no restart.
TEST(InstallUpdate, FailuresLeaveTheOldTree) {
    UpdateFixture f;
    std::string original = f.installed_version();
    auto unchanged = [&] {
        EXPECT_EQ(f.installed_version(), original);
        EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"});
        EXPECT_FALSE(f.app.platform->exit_code().has_value());
    };

    std::string tampered = f.package;
    // Flips one bit in the middle of the package while the signature still names the original.
    tampered[tampered.size() / 2] ^= 0x40;
    f.server.route("/tampered.tar.gz", 200, tampered);
    f.offer("1.0.5", "/tampered.tar.gz", f.signature);
    EXPECT_EQ(f.failed_install(), "更新包签名校验失败");
    unchanged();

    // A legacy signature made with the other key; the failure names the key mismatch, not a bad
    // signature.
    f.offer("1.0.5", "/pkg.tar.gz", f.ws.sign(f.ws.root / "pkg.tar.gz", "other", true));
    EXPECT_EQ(f.failed_install(), "签名所用的密钥与更新公钥不符");
    unchanged();

    // Half a signature is malformed and refused before any check.
    f.offer("1.0.5", "/pkg.tar.gz", f.signature.substr(0, f.signature.size() / 2));
    EXPECT_EQ(f.failed_install(), "签名格式不正确");
    unchanged();

    f.offer("1.0.5", "/missing.tar.gz", f.signature);
    EXPECT_EQ(f.failed_install(), "下载更新包失败: HTTP 404");
    unchanged();

    // Signed, but not a package of the program.
    spill(f.ws.root / "junk.tar.gz", "not a gzip stream");
    f.server.route("/junk.tar.gz", 200, slurp(f.ws.root / "junk.tar.gz"));
    f.offer("1.0.5", "/junk.tar.gz", f.ws.sign(f.ws.root / "junk.tar.gz", "release", false));
    EXPECT_TRUE(f.failed_install().starts_with("解压更新包失败"));
    unchanged();

    // An offer equal to or older than the installed version is not installed.
    for (const char* version : {"1.0.4", "1.0.3"}) {
        f.offer(version, "/pkg.tar.gz", f.signature);
        EXPECT_EQ(f.failed_install(), "当前已是最新版本") << version;
        unchanged();
    }

    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 200, R"({"version": "1.0.5"})");
    EXPECT_EQ(f.failed_install(), "更新服务器的应答缺少 url");
    unchanged();

    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 503, "busy");
    EXPECT_EQ(f.failed_install(), "更新服务器应答状态 503");
    unchanged();

    // Signed, but the tree it holds is not whole: once installed it could
    // never be updated again, or would carry a file no manifest names.
    for (auto [what, manifest, reason] :
         {std::tuple{"no manifest", "", "没有文件清单 norvu.manifest"},
          std::tuple{"a file it does not name", "norvu-files 1\nNV畅格\nlib/\n", "lib/data.txt 不在文件清单中"}}) {
        fs::path next = f.ws.root / "next";
        // The next tree is reused for a package missing its manifest or naming too little, each
        // signed with the release key.
        if (*manifest)
            spill(next / "norvu.manifest", manifest);
        else
            fs::remove(next / "norvu.manifest");
        f.server.route("/partial.tar.gz", 200, f.pack(next, "partial.tar.gz"));
        f.offer("1.0.5", "/partial.tar.gz", f.ws.sign(f.ws.root / "partial.tar.gz", "release", false));
        std::string error = f.failed_install();
        EXPECT_TRUE(error.starts_with("更新包不是完整的程序目录")) << what << ": " << error;
        EXPECT_NE(error.find(reason), std::string::npos) << what << ": " << error;
        unchanged();
    }
    // The whole manifest comes back so the next tree packs correctly again.
    spill(f.ws.root / "next" / "norvu.manifest", k_next_manifest);

    // A well-formed offer, but longer than any endpoint answer has a reason to be.
    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 200,
                   json{{"version", "1.0.5"},
                        {"notes", std::string(1024 * 1024, 'x')},
                        {"url", f.server.url("/pkg.tar.gz")},
                        {"signature", base64(f.signature)}}
                       .dump());
    EXPECT_EQ(f.failed_install(), "应答超过 1048576 字节");
    unchanged();
}

// A 3 MiB package, three times the answer's bound, must still download in full; no signature is
// given because only the download is run.
TEST(InstallUpdate, APackageIsNotHeldToTheAnswersBound) {
    UpdateFixture f;
    auto updater = norvu::app::build_updater(*f.app.app);
    ASSERT_TRUE(updater.has_value()) << updater.error();
    f.server.route("/big.tar.gz", 200, std::string(3 * 1024 * 1024, 'p'));
    auto package = updater->download({"1.0.5", f.server.url("/big.tar.gz"), "", ""});
    ASSERT_TRUE(package.has_value()) << package.error();
    EXPECT_EQ(package->size(), 3u * 1024 * 1024);
}

// A slow link: the package trickles in for twice as long as the
// endpoint's answer may take, and still installs.
TEST(InstallUpdate, ASlowLinkStillInstalls) {
    // The answer timeout drops to one second while the package takes about two, so the package
    // must not be held to it.
    UpdateFixture f([](norvu::updater::UpdaterConfig& config) { config.answer_timeout_seconds = 1; });
    // 32 KiB that do not compress, at 16 KiB/s.
    std::string noise(32 * 1024, '\0');
    // A fixed seed keeps the noise the same in every run; random bytes keep gzip from shrinking
    // the package below the pace's effect.
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    spill(f.ws.root / "next" / "lib" / "data.txt", noise);
    f.server.route("/slow.tar.gz", 200, f.pack(f.ws.root / "next", "slow.tar.gz"), {.bytes_per_second = 16 * 1024});
    f.offer("1.0.5", "/slow.tar.gz", f.ws.sign(f.ws.root / "slow.tar.gz", "release", false));
    auto answer = f.app.invoke("install_update");
    ASSERT_TRUE(wait_until([&] { return answer->answers == 1 || f.app.platform->exit_code().has_value(); }));
    // No answer means the install went through to a restart.
    EXPECT_EQ(answer->answers, 0) << answer->json;
    EXPECT_EQ(f.app.platform->exit_code(), 2147483647);
    EXPECT_EQ(slurp(f.tree / "lib" / "data.txt"), noise);
}

// A stalled link: half the package, then silence with the connection open.
// The download gives up once the link has been too slow for the whole
// low-speed window, instead of waiting for ever.
TEST(InstallUpdate, AStalledDownloadFailsAfterTheLowSpeedWindow) {
    // stall_seconds set to 2 makes the low-speed window short enough for the test.
    UpdateFixture f([](norvu::updater::UpdaterConfig& config) { config.stall_seconds = 2; });
    f.server.route("/pkg.tar.gz", 200, f.package, {.stall_after = f.package.size() / 2});
    std::string original = f.installed_version();
    std::string error = f.failed_install();
    EXPECT_TRUE(error.starts_with("下载更新包失败: ")) << error;
    EXPECT_NE(error.find("too slow"), std::string::npos) << error;
    EXPECT_EQ(f.installed_version(), original);
    // The partly downloaded file must be deleted.
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"}) << "the partial package is gone";
}

namespace {

// Reads a "/proc/self/status" line such as "VmRSS:" and parses the number after it, in kB; -1 when
// the field is missing.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field) + 1));
    }
    return -1;
}

}  // namespace

// The package goes to its file as it comes and is verified from there: what
// the process holds while 64 MiB are downloaded and checked stays far below
// the package's size.
TEST(InstallUpdate, APackageIsStreamedToItsFileNotHeldInMemory) {
    UpdateFixture f;
    auto updater = norvu::app::build_updater(*f.app.app);
    ASSERT_TRUE(updater.has_value()) << updater.error();
    // 64 MiB patterned by index, so the bytes vary across the file.
    std::string big(64 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    spill(f.ws.root / "big.bin", big);
    std::string signature = f.ws.sign(f.ws.root / "big.bin", "release", false);
    // The stand-in's copy is resident before the measure starts.
    f.server.route("/big.bin", 200, std::move(big));
    // Starts the peak resident size again from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Measured after the reset, so the server's copy and the test's own memory are already in the
    // baseline.
    long before = status_kib("VmRSS:");
    {
        auto package = updater->download({"1.0.5", f.server.url("/big.bin"), "", ""});
        ASSERT_TRUE(package.has_value()) << package.error();
        auto verified = updater->verify(*package, signature);
        EXPECT_TRUE(verified.has_value()) << verified.error();
    }
    // The highest resident size since the reset, covering download and verification.
    long peak = status_kib("VmHWM:");
    ASSERT_GT(before, 0);
    // The download and check together must stay under 16 MiB above the baseline, a quarter of the
    // package.
    EXPECT_LT(peak - before, 16 * 1024) << "KiB held above the resident size before the download";
}

// One downloaded package installed from two threads at once; both calls must succeed and leave a
// single 1.0.5 tree with nothing beside it.
TEST(InstallUpdate, TwoInstallsAtOnceLeaveOneWholeTree) {
    UpdateFixture f;
    auto updater = norvu::app::build_updater(*f.app.app);
    ASSERT_TRUE(updater.has_value()) << updater.error();
    norvu::Result<void> first, second;
    {
        auto package = updater->download({"1.0.5", f.server.url("/pkg.tar.gz"), "", ""});
        ASSERT_TRUE(package.has_value()) << package.error();
        std::thread a([&] { first = updater->install(*package); });
        std::thread b([&] { second = updater->install(*package); });
        a.join();
        b.join();
    }
    EXPECT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(f.installed_version(), "#!/bin/sh\necho 1.0.5\n");
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"norvu"});
}

TEST(UpdateCheck, RemembersAndAnnouncesAFoundVersion) {
    UpdateFixture f;
    // The window must exist so the update-available event has somewhere to go.
    ASSERT_TRUE(f.app.platform->create_window(norvu::windows::convert_panel_settings(*f.app.app)).has_value());
    EXPECT_EQ(f.app.invoke("get_pending_update")->json, "null");

    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*f.app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[updater] 发现新版本: v1.0.5，等待用户确认安装\n");
    // The check stores the found version, which get_pending_update answers as a JSON string.
    EXPECT_EQ(f.app.invoke("get_pending_update")->json, "\"1.0.5\"");
    auto events = f.app.platform->window("convert-panel")->state().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "update-available");
    EXPECT_EQ(events[0].payload_json, "\"1.0.5\"");

    // Withdrawn or unreachable later: the found version stays pending.
    f.offer("1.0.4", "/pkg.tar.gz", f.signature);
    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*f.app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[updater] 当前已是最新版本\n");
    f.server.route("/api/desktop/update/linux/x86_64/1.0.4", 500, "");
    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*f.app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[updater] 检查更新失败（端点未配置或网络错误）: 更新服务器应答状态 500\n");
    EXPECT_EQ(f.app.invoke("get_pending_update")->json, "\"1.0.5\"");
    EXPECT_EQ(f.app.platform->window("convert-panel")->state().events.size(), 1u);
}

// A key that does not parse stops the updater from being built: the check logs why, and
// install_update answers the same error.
TEST(UpdateCheck, AnUnbuildableUpdaterIsLogged) {
    norvu::test::TestApp app;
    norvu::updater::UpdaterConfig config;
    config.endpoints = {"https://example.invalid/{{target}}"};
    config.pubkey = "garbage";
    config.current_version = "1.0.4";
    app.app->add_service("updater", std::make_shared<norvu::app::UpdaterService>(config));
    testing::internal::CaptureStderr();
    norvu::app::run_update_check(*app.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[updater] 获取 updater 失败: 更新公钥格式不正确\n");
    auto answer = app.invoke("install_update");
    ASSERT_TRUE(wait_until([&] { return answer->answers == 1; }));
    EXPECT_EQ(answer->json, "\"更新公钥格式不正确\"");
}
