/*
 * Counts ticks on the steady clock, which setting the system time does not move, unless functions
 * for testing stand in.
 */
#include "platform/dos/clock.h"

#include <chrono>
#include <thread>

namespace dos {
namespace {

std::function<long()> testTicks;
std::function<void(long)> testSleep;

long RealTicks() {
  using namespace std::chrono;
  auto since = steady_clock::now().time_since_epoch();
  return static_cast<long>(duration_cast<microseconds>(since).count() * kTicksPerSecond / 1e6);
}

}  // namespace

long Ticks() { return testTicks ? testTicks() : RealTicks(); }

void Delay(long milliseconds) {
  if (milliseconds <= 0) return;
  // Rounds to the nearest interrupt of 56 ms: 27 ms gives 55 / 56 = 0 and no wait, 28 ms gives 1,
  // 100 ms gives 2.
  long interrupts = (milliseconds + 28) / 56;
  if (testSleep) {
    testSleep(interrupts);
    return;
  }
  // Wait until the tick counter has moved on by that many interrupts.
  long end = RealTicks() + interrupts;
  while (RealTicks() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SetClockForTesting(std::function<long()> ticks, std::function<void(long)> sleepTicks) {
  testTicks = std::move(ticks);
  testSleep = std::move(sleepTicks);
}

}  // namespace dos
