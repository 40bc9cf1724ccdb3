#pragma once

// SipHash with c compression and d finalisation rounds, 64- and 128-bit
// output (the reference construction). The asset table's generator and its
// reader both hash with SipHash-1-3/128, so they share this one header.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvu::assets {

struct Hash128 {
    uint64_t first;
    uint64_t second;
};

namespace siphash_detail {

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    uint64_t v0, v1, v2, v3;
    constexpr void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

constexpr uint64_t load_le(const unsigned char* p, size_t n) {
    uint64_t out = 0;
    for (size_t i = 0; i < n; ++i) out |= static_cast<uint64_t>(p[i]) << (8 * i);
    return out;
}

template <int C, int D>
constexpr Hash128 run(uint64_t k0, uint64_t k1, std::string_view data, bool wide) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    if (wide) s.v1 ^= 0xee;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t full = data.size() / 8 * 8;
    for (size_t i = 0; i < full; i += 8) {
        uint64_t m = load_le(bytes + i, 8);
        s.v3 ^= m;
        for (int r = 0; r < C; ++r) s.round();
        s.v0 ^= m;
    }
    uint64_t last = (static_cast<uint64_t>(data.size()) << 56) | load_le(bytes + full, data.size() - full);
    s.v3 ^= last;
    for (int r = 0; r < C; ++r) s.round();
    s.v0 ^= last;
    s.v2 ^= wide ? 0xee : 0xff;
    for (int r = 0; r < D; ++r) s.round();
    Hash128 out{s.v0 ^ s.v1 ^ s.v2 ^ s.v3, 0};
    if (!wide) return out;
    s.v1 ^= 0xdd;
    for (int r = 0; r < D; ++r) s.round();
    out.second = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return out;
}

}  // namespace siphash_detail

template <int C, int D>
uint64_t siphash64(uint64_t k0, uint64_t k1, std::string_view data) {
    return siphash_detail::run<C, D>(k0, k1, data, false).first;
}

template <int C, int D>
Hash128 siphash128(uint64_t k0, uint64_t k1, std::string_view data) {
    return siphash_detail::run<C, D>(k0, k1, data, true);
}

// Where a key lands in the asset table (hash and displace).
struct Placement {
    uint32_t g, f1, f2;
};

inline Placement place(uint64_t table_key, std::string_view key) {
    Hash128 h = siphash128<1, 3>(0, table_key, key);
    return {static_cast<uint32_t>(h.first >> 32), static_cast<uint32_t>(h.first), static_cast<uint32_t>(h.second)};
}

inline uint32_t slot_of(const Placement& p, uint32_t d1, uint32_t d2, uint32_t entries) {
    // 32-bit arithmetic that wraps, then the modulo.
    return static_cast<uint32_t>(p.f2 + p.f1 * d1 + d2) % entries;
}

}  // namespace norvu::assets
