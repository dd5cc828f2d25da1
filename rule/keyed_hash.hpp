// The hash that places identifiers in the election's tables: SipHash-1-3
// under a key drawn at random once per process.
//
// Identifiers come from the caller, who could otherwise pick thousands that
// share one hash (std::hash's, or Python's under a fixed PYTHONHASHSEED)
// and make every lookup walk all of them. SipHash is a keyed pseudorandom
// function: without the key no one can aim at a collision, and 1-3 rounds
// are what CPython itself hashes str and bytes with.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

namespace quorin::detail {

struct HashKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

inline HashKey random_hash_key() {
    std::random_device entropy;
    const auto word = [&entropy] {
        return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    };
    const std::uint64_t k0 = word();
    return {k0, word()};
}

inline const HashKey process_hash_key = random_hash_key();

class SipState {
public:
    explicit SipState(const HashKey& key)
        : v0_(key.k0 ^ 0x736f6d6570736575u),
          v1_(key.k1 ^ 0x646f72616e646f6du),
          v2_(key.k0 ^ 0x6c7967656e657261u),
          v3_(key.k1 ^ 0x7465646279746573u) {}

    void absorb(std::uint64_t block) {
        v3_ ^= block;
        round();
        v0_ ^= block;
    }

    std::uint64_t finish() {
        v2_ ^= 0xFF;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    static std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

    void round() {
        v0_ += v1_;
        v1_ = rotate(v1_, 13) ^ v0_;
        v0_ = rotate(v0_, 32);
        v2_ += v3_;
        v3_ = rotate(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = rotate(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = rotate(v1_, 17) ^ v2_;
        v2_ = rotate(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

// The last 0 to 7 bytes of `data`, little-endian, read in at most two
// loads that may overlap: a byte loop here costs as much as the rounds.
inline std::uint64_t tail_bytes(const char* data, std::size_t size) {
    const auto byte = [data](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(data[i]));
    };
    if (size >= 4) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + size - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << (8 * (size - 4)));
    }
    if (size == 0) {
        return 0;
    }
    return byte(0) | (byte(size / 2) << (8 * (size / 2))) | (byte(size - 1) << (8 * (size - 1)));
}

// SipHash-1-3 of `bytes`: little-endian 8-byte blocks, then the tail with
// the length in its top byte.
inline std::uint64_t keyed_hash(std::string_view bytes, const HashKey& key = process_hash_key) {
    SipState state(key);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; left -= 8, data += 8) {
        std::uint64_t block = 0;
        std::memcpy(&block, data, 8);
        state.absorb(block);
    }
    state.absorb(tail_bytes(data, left) | (static_cast<std::uint64_t>(bytes.size()) << 56));
    return state.finish();
}

}  // namespace quorin::detail
