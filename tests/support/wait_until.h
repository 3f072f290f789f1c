// A poll of a condition until it holds or a deadline passes. The deadline is a time, not a
// number of polls: on a loaded machine each poll (often a program such as xdotool or tmux)
// takes longer, and a count of polls would then give up sooner or later than it says.
#pragma once

#include <chrono>
#include <thread>

namespace test {

// Whether the condition held before the deadline; it returns as soon as it holds.
template <class Condition>
bool WaitUntil(Condition&& holds, std::chrono::milliseconds deadline,
               std::chrono::milliseconds pause = std::chrono::milliseconds(20)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace test
