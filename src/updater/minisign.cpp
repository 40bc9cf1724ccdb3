#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/file_system.hpp"

namespace norvu::updater {
namespace {

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
    std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
    size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A file given as one line of base64 is decoded first.
std::string unwrap(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() == 1 && !lines[0].starts_with("untrusted comment:")) {
        if (auto decoded = from_base64(lines[0]); decoded && !decoded->empty()) {
            std::string inner(decoded->begin(), decoded->end());
            if (inner.starts_with("untrusted comment:")) return inner;
        }
    }
    return std::string(text);
}

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
    std::string file = unwrap(text);
    auto lines = lines_of(file);
    if (lines.empty()) return fail("更新公钥为空");
    auto raw = from_base64(lines.back());
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("更新公钥格式不正确");
    PublicKey key;
    std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
    std::copy(raw->begin() + 10, raw->end(), key.key.begin());
    return key;
}

namespace {

// A signature file's parts, read before any of the message is.
struct Signature {
    bool prehashed = false;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> global;
    std::string comment;
    const uint8_t* sig() const { return raw.data() + 10; }
};

Result<Signature> read_signature(std::string_view text, const PublicKey& key) {
    if (!sodium_ready()) return fail("签名校验组件初始化失败");
    std::string file = unwrap(text);
    auto lines = lines_of(file);
    // untrusted comment, signature, trusted comment, global signature
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
        return fail("签名格式不正确");
    auto raw = from_base64(lines[1]);
    if (!raw || raw->size() != 74) return fail("签名格式不正确");
    auto global = from_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return fail("签名格式不正确");

    Signature signature;
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
        signature.prehashed = false;
    } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
        signature.prehashed = true;
    } else {
        return fail("不支持的签名算法");
    }
    if (!std::equal(key.key_id.begin(), key.key_id.end(), raw->begin() + 2))
        return fail("签名所用的密钥与更新公钥不符");
    signature.raw = std::move(*raw);
    signature.global = std::move(*global);
    signature.comment = lines[2].substr(std::string_view("trusted comment: ").size());
    return signature;
}

// `checked`: the message's own check; then the trusted comment's, which is
// signed together with the signature itself.
Result<void> conclude(const Signature& signature, int checked, const PublicKey& key) {
    if (checked != 0) return fail("更新包签名校验失败");
    std::vector<uint8_t> signed_comment(signature.sig(), signature.sig() + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), signature.comment.begin(), signature.comment.end());
    if (crypto_sign_verify_detached(signature.global.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return fail("签名的可信注释校验失败");
    return {};
}

int check_message(const Signature& signature, std::span<const uint8_t> message, const PublicKey& key) {
    if (!signature.prehashed)
        return crypto_sign_verify_detached(signature.sig(), message.data(), message.size(), key.key.data());
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    return crypto_sign_verify_detached(signature.sig(), hash.data(), hash.size(), key.key.data());
}

}  // namespace

Result<void> verify_signature(std::span<const uint8_t> message, std::string_view text, const PublicKey& key) {
    auto signature = NORVU_TRY(read_signature(text, key));
    return conclude(signature, check_message(signature, message, key), key);
}

Result<void> verify_file_signature(const std::string& path, std::string_view text, const PublicKey& key) {
    auto signature = NORVU_TRY(read_signature(text, key));
    if (!signature.prehashed) {
        auto mapped = platform::MappedFile::open(path);
        if (!mapped) return fail("无法读取更新包: " + std::string(std::strerror(mapped.error())));
        return conclude(signature, check_message(signature, mapped->bytes(), key), key);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("无法读取更新包 " + path);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> piece(1 << 20);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(piece.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    if (in.bad()) return fail("无法读取更新包 " + path);
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return conclude(signature, crypto_sign_verify_detached(signature.sig(), hash.data(), hash.size(), key.key.data()),
                    key);
}

}  // namespace norvu::updater
