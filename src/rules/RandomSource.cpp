/*
 * Seeds a Mersenne Twister from the system's random device and the clock, and draws bounded whole
 * numbers from it.
 */
#include "RandomSource.h"

#include <chrono>
#include <cstdint>

void TSystemRandom::Randomize()
{
    std::random_device device;
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{device(), device(), unsigned(ticks), unsigned(std::uint64_t(ticks) >> 32)};
    FEngine.seed(seed);
}

// n must be at least 1, or the range is empty.
int TSystemRandom::Random(int n)
{
    // uniform_int_distribution rejects the uneven tail, unlike a plain modulo.
    return std::uniform_int_distribution<int>(0, n - 1)(FEngine);
}
