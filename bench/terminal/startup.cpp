// Times GUARDD from its start to its first full screen (the status line, the last row it
// draws, has come out) on a pseudo-terminal of 80 by 25, many times over: on a terminal
// that answers the keyboard and device-attributes queries at once, and on one that never
// answers. Prints the median, the 90th percentile and the slowest start of each, in
// milliseconds; the goal is 20 ms on both.
//
// usage: guardd-startup-bench [RUNS] [PROGRAM]   (default 50 runs, the build's guardd)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One start: milliseconds to the first full screen, or -1 when it did not come in 5 s.
double TimeOneStart(const std::string& program, bool answers) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  Clock::time_point started = Clock::now();
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return -1;
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  double elapsed = -1;
  bool answered = false;
  while (Clock::now() - started < std::chrono::seconds(5)) {
    pollfd in{terminal, POLLIN, 0};
    if (::poll(&in, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (answers && !answered && seen.find("\x1b[c") != std::string::npos) {
      const char answer[] = "\x1b[?0u\x1b[?62;22c";
      if (::write(terminal, answer, sizeof answer - 1) < 0) break;
      answered = true;
    }
    if (seen.find("=Menu") != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      break;
    }
  }
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  ::close(terminal);
  return elapsed;
}

void Report(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.empty() || times.front() < 0) {
    std::printf("%-10s no first screen within 5 s\n", name);
    return;
  }
  auto at = [&](double share) { return times[static_cast<std::size_t>(share * (times.size() - 1))]; };
  std::printf("%-10s median %6.2f ms   90%% %6.2f ms   slowest %6.2f ms   (%zu starts)\n", name, at(0.5),
              at(0.9), times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string program = argc > 2 ? argv[2] : std::string(VIGILOR_PROGRAM_DIR) + "/guardd";
  for (bool answers : {true, false}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      double t = TimeOneStart(program, answers);
      if (t < 0) {
        times = {-1};
        break;
      }
      times.push_back(t);
    }
    Report(answers ? "answering" : "silent", times);
  }
  return 0;
}
