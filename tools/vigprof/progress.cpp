#include "tools/vigprof/progress.h"

#include <unistd.h>

#include <string>

#include "tools/vigprof/output.h"

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

TProgress::TProgress(std::size_t total)
    : total_(total), terminal_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), lastShown_(start_) {}

TProgress::~TProgress() { ClearProgress(); }

void TProgress::Step() {
  ++done_;
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuietStart || now - lastShown_ < kRedrawEvery) return;
  lastShown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const long rate = static_cast<long>(static_cast<double>(done_) / seconds);
  ShowProgress("vigprof: " + std::to_string(done_) + " of " + std::to_string(total_) + " files, " +
               std::to_string(rate) + " files/s");
}
