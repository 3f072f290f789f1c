// Progress of a run over many files: where it takes more than a second and standard error
// is a terminal, a line "N of TOTAL files, R files/s" on it, gone at the end. Nothing of
// it anywhere else.
#pragma once

#include <chrono>
#include <cstddef>

class TProgress {
 public:
  explicit TProgress(std::size_t total);
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // One more file done.
  void Step();

 private:
  using Clock = std::chrono::steady_clock;
  const std::size_t total_;
  const bool terminal_;
  const Clock::time_point start_;
  Clock::time_point lastShown_;
  Clock::time_point firstDone_;
  std::size_t done_ = 0;
};
