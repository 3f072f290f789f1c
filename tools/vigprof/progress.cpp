/*
 * Counts finished files and redraws a status line on a terminal, held back by a quiet start and a
 * minimum gap between redraws. Off a terminal only the count is kept.
 */
#include "tools/vigprof/progress.h"

#include <unistd.h>

#include <string>

#include "tools/vigprof/output.h"

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

// lastShown_ may copy start_ here because the class declares start_ before it.
TProgress::TProgress(std::size_t total)
    : total_(total), terminal_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), lastShown_(start_) {}

TProgress::~TProgress() { ClearProgress(); }

void TProgress::Step() {
  ++done_;
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  // The rate counts from the first file done, not from a password prompt before it.
  if (done_ == 1) firstDone_ = now;
  if (now - start_ < kQuietStart || now - lastShown_ < kRedrawEvery) return;
  lastShown_ = now;
  const double seconds = std::chrono::duration<double>(now - firstDone_).count();
  // The first file only starts the clock, so it is left out: 51 files done 2.5 seconds after the
  // first give 50 / 2.5 = 20 files/s. No elapsed time gives 0 and not a division by zero.
  const long rate = seconds > 0 ? static_cast<long>(static_cast<double>(done_ - 1) / seconds) : 0;
  ShowProgress("vigprof: " + std::to_string(done_) + " of " + std::to_string(total_) + " files, " +
               std::to_string(rate) + " files/s");
}
