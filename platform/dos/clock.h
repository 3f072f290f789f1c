// The PC's clock: ticks at 18.2 a second, and waits counted in timer interrupts.
#pragma once

#include <functional>

namespace dos {

inline constexpr double kTicksPerSecond = 18.2;

// Clock ticks since an arbitrary start (the BIOS counts them from midnight).
long Ticks();

// Waits for the given milliseconds, counted as timer interrupts the way the run-time
// did: (milliseconds + 28) / 56 of them.
void Delay(long milliseconds);

// Replaces the clock by a source of ticks and a sleeper (both nullptr restore the
// real clock), so that waits can be checked without waiting.
void SetClockForTesting(std::function<long()> ticks, std::function<void(long ticks)> sleepTicks);

}  // namespace dos
