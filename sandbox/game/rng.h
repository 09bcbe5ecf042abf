#pragma once

#include <cstdint>
#include <initializer_list>

namespace kelvarin::sandbox {

// A small seeded generator (splitmix64). The world draws from one per occasion, seeded from
// the world's seed and what the occasion is, so its course depends on the seed and the
// players' actions, never on when or on which thread a request arrived.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in [low, high]; low when high < low.
    int64_t Between(int64_t low, int64_t high) {
        if (high <= low) {
            return low;
        }
        const uint64_t span = static_cast<uint64_t>(high - low) + 1;
        return low + static_cast<int64_t>(Next() % span);
    }
    // True with the chance of `percent` in a hundred.
    bool Percent(int percent) { return Between(0, 99) < percent; }

private:
    uint64_t state_;
};

// One seed out of several numbers, order-sensitive.
inline uint64_t MixSeed(std::initializer_list<uint64_t> parts) {
    uint64_t hash = 0x243F6A8885A308D3ull;
    for (uint64_t part : parts) {
        Rng step(hash ^ part);
        hash = step.Next();
    }
    return hash;
}

}  // namespace kelvarin::sandbox
