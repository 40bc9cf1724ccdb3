#pragma once

// Minisign signatures, checked with libsodium: the legacy form ("Ed", the
// message signed as it is) and the prehashed one ("ED", its BLAKE2b-512
// hash signed), each with the trusted comment's own signature.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace norvu::updater {

struct PublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

// A public key as the key file holds it (a comment line and the key line),
// or that file as one line of base64 (how the configuration keeps it), or
// the key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// Verifies `message` against a signature file's text (or that text as one
// line of base64). The trusted comment is checked too.
Result<void> verify_signature(std::span<const uint8_t> message, std::string_view signature, const PublicKey& key);

// The same for the file at `path`, read from there: a prehashed signature
// hashes it piece by piece; the legacy form signs the message as it is, so
// that file is mapped, not read into memory.
Result<void> verify_file_signature(const std::string& path, std::string_view signature, const PublicKey& key);

}  // namespace norvu::updater
