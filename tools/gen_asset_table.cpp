// Build-time generator of the embedded asset table: every file of the
// front-end build folder, keyed by URL path, one Brotli stream each (window 22),
// placed by a CHD perfect hash over SipHash-1-3, with the SHA-256 hashes of the
// scripts. Writes the stored bytes to <out>.bin and a C++ file that embeds them.
//
//   gen_asset_table <folder> <out.cpp> <function name> [quality]

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assets/siphash.hpp"

namespace {

namespace fs = std::filesystem;
using norvu::assets::Placement;

[[noreturn]] void die(const std::string& message) {
    std::cerr << "gen_asset_table: " << message << "\n";
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string compress(const std::string& bytes, int quality) {
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) size = bytes.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        die("brotli failed");
    out.resize(size);
    return out;
}

std::string script_hash(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char text[64];
    int length = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(text), length) + "'";
}

std::string literal(const std::string& text) {
    std::string out = "\"";
    char buffer[8];
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Chd {
    uint64_t key = 0;
    std::vector<uint32_t> displacements;  // flattened pairs
    std::vector<size_t> slot_of_key;      // key index -> slot
};

// Hash and displace: buckets of about five keys, largest first, each given the
// first (d1, d2) that puts all its keys into free slots.
bool try_chd(const std::vector<std::string>& keys, uint64_t table_key, Chd& out) {
    const uint32_t n = static_cast<uint32_t>(keys.size());
    const size_t buckets = (keys.size() + 4) / 5;
    std::vector<Placement> placed;
    std::vector<std::vector<size_t>> members(buckets);
    for (size_t i = 0; i < keys.size(); ++i) {
        placed.push_back(norvu::assets::place(table_key, keys[i]));
        members[placed.back().g % buckets].push_back(i);
    }
    std::vector<size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return members[a].size() > members[b].size(); });

    out = Chd{table_key, std::vector<uint32_t>(buckets * 2, 0), std::vector<size_t>(keys.size())};
    std::vector<bool> taken(n, false);
    std::vector<uint32_t> slots;
    for (size_t bucket : order) {
        bool done = false;
        for (uint32_t d1 = 0; d1 < n && !done; ++d1) {
            for (uint32_t d2 = 0; d2 < n && !done; ++d2) {
                slots.clear();
                bool clash = false;
                for (size_t k : members[bucket]) {
                    uint32_t slot = norvu::assets::slot_of(placed[k], d1, d2, n);
                    if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                        clash = true;
                        break;
                    }
                    slots.push_back(slot);
                }
                if (clash) continue;
                for (size_t j = 0; j < slots.size(); ++j) {
                    taken[slots[j]] = true;
                    out.slot_of_key[members[bucket][j]] = slots[j];
                }
                out.displacements[2 * bucket] = d1;
                out.displacements[2 * bucket + 1] = d2;
                done = true;
            }
        }
        if (!done) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) die("usage: gen_asset_table <folder> <out.cpp> <function> [quality]");
    auto started = std::chrono::steady_clock::now();
    fs::path folder = argv[1];
    std::string out_cpp = argv[2];
    std::string function = argv[3];
    int quality = argc > 4 ? std::atoi(argv[4]) : 11;

    std::vector<std::string> keys;
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            if (!item.is_regular_file()) continue;
            std::string key = "/" + fs::relative(item.path(), folder).generic_string();
            keys.push_back(key);
            files.push_back(item.path());
        }
    } else {
        std::cerr << "gen_asset_table: warning: " << folder
                  << " does not exist; the table is empty (run npm run build)\n";
    }
    std::vector<size_t> by_key(keys.size());
    std::iota(by_key.begin(), by_key.end(), 0);
    std::sort(by_key.begin(), by_key.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

    // Identical files share one stored stream.
    std::map<std::string, size_t> stream_of_content;
    std::vector<std::string> streams;
    std::vector<size_t> stream_of_key(keys.size());
    std::vector<std::string> hashes;
    size_t decoded_total = 0;
    for (size_t i : by_key) {
        std::string bytes = read_file(files[i]);
        decoded_total += bytes.size();
        if (keys[i].size() > 3 && keys[i].ends_with(".js")) hashes.push_back(script_hash(bytes));
        auto [it, fresh] = stream_of_content.emplace(bytes, streams.size());
        if (fresh) streams.push_back(compress(bytes, quality));
        stream_of_key[i] = it->second;
    }

    Chd chd;
    if (!keys.empty()) {
        std::mt19937_64 random(0x6e6f7276u);  // fixed: the same folder gives the same table
        bool found = false;
        for (int attempt = 0; attempt < 10000 && !found; ++attempt) found = try_chd(keys, random(), chd);
        if (!found) die("no perfect hash found");
    }

    // The stored bytes go to a binary file that the C++ file includes whole.
    std::string bin_path = out_cpp + ".bin";
    std::vector<size_t> offsets;
    {
        std::ofstream bin(bin_path, std::ios::binary | std::ios::trunc);
        size_t offset = 0;
        for (const auto& s : streams) {
            offsets.push_back(offset);
            bin.write(s.data(), static_cast<std::streamsize>(s.size()));
            offset += s.size();
        }
        if (!bin) die("cannot write " + bin_path);
    }
    size_t stored_total = 0;
    for (const auto& s : streams) stored_total += s.size();

    std::vector<size_t> key_in_slot(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) key_in_slot[chd.slot_of_key[i]] = i;

    std::string symbol = "norvu_asset_blob_" + function;
    std::ostringstream out;
    out << "// Generated by tools/gen_asset_table.cpp from " << folder.generic_string() << ". Do not edit.\n"
        << "// " << keys.size() << " entries, " << stored_total << " bytes stored, " << decoded_total
        << " bytes decoded.\n"
        << "#include \"assets/table.hpp\"\n\n"
        << "__asm__(\".section .rodata\\n.balign 16\\n.global " << symbol << "\\n"
        << symbol << ":\\n.incbin \\\"" << fs::absolute(bin_path).generic_string()
        << "\\\"\\n.byte 0\\n.previous\\n\");\n"
        << "extern \"C\" const char " << symbol << "[];\n\n"
        << "namespace norvu::assets {\nnamespace {\n\n"
        << "const uint32_t k_displacements[] = {";
    for (uint32_t d : chd.displacements) out << d << ", ";
    out << "0};\n\nconst AssetEntry k_entries[] = {\n";
    for (size_t slot = 0; slot < keys.size(); ++slot) {
        size_t i = key_in_slot[slot];
        size_t stream = stream_of_key[i];
        out << "    {" << literal(keys[i]) << ", {" << symbol << " + " << offsets[stream] << ", "
            << streams[stream].size() << "}},\n";
    }
    out << "    {{}, {}}};\n\nconst std::string_view k_script_hashes[] = {\n";
    for (const auto& h : hashes) out << "    " << literal(h) << ",\n";
    out << "    {}};\n\n}  // namespace\n\n"
        << "const AssetTable& " << function << "() {\n"
        << "    static const AssetTable table{" << chd.key << "ULL, {k_displacements, " << chd.displacements.size()
        << "}, {k_entries, " << keys.size() << "}, {k_script_hashes, " << hashes.size() << "}};\n"
        << "    return table;\n}\n\n}  // namespace norvu::assets\n";

    std::ofstream cpp(out_cpp, std::ios::trunc);
    cpp << out.str();
    if (!cpp) die("cannot write " + out_cpp);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::cerr << "gen_asset_table: " << keys.size() << " entries, " << stored_total << " bytes stored, "
              << decoded_total << " decoded, " << hashes.size() << " script hashes, " << ms << " ms\n";
    return 0;
}
