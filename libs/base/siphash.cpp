#include "base/siphash.hpp"

#include <bit>
#include <cstring>

namespace quillery::base {
namespace {

std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void store_le64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

constexpr int c_rounds = 1;
constexpr int d_rounds = 3;

State absorb(ByteSpan data, const SipKey& key, bool wide) {
    const std::uint64_t k0 = load_le64(key.data());
    const std::uint64_t k1 = load_le64(key.data() + 8);
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    if (wide) s.v1 ^= 0xee;

    const std::size_t whole = data.size() & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint64_t m = load_le64(data.data() + i);
        s.v3 ^= m;
        for (int r = 0; r < c_rounds; ++r) s.round();
        s.v0 ^= m;
    }
    std::uint8_t tail[8] = {};
    std::memcpy(tail, data.data() + whole, data.size() - whole);
    const std::uint64_t b = (static_cast<std::uint64_t>(data.size()) << 56) | load_le64(tail);
    s.v3 ^= b;
    for (int r = 0; r < c_rounds; ++r) s.round();
    s.v0 ^= b;
    return s;
}

std::uint64_t finish(State& s, std::uint64_t marker) {
    s.v2 ^= marker;
    for (int r = 0; r < d_rounds; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace

std::uint64_t siphash13_64(ByteSpan data, const SipKey& key) {
    State s = absorb(data, key, false);
    return finish(s, 0xff);
}

std::array<std::uint8_t, 16> siphash13_128(ByteSpan data, const SipKey& key) {
    State s = absorb(data, key, true);
    std::array<std::uint8_t, 16> out{};
    store_le64(out.data(), finish(s, 0xee));
    s.v1 ^= 0xdd;
    store_le64(out.data() + 8, finish(s, 0));
    return out;
}

} // namespace quillery::base
