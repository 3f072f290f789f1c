// Times GUARDD from its start to its first full screen (the status line, the last row it
// draws, has come out) on a pseudo-terminal of 80 by 25, many times over: on a terminal
// that answers the keyboard and device-attributes queries at once, and on one that never
// answers; and, where it is installed, dialog's message box on the same reader (its text,
// the last thing it draws, has come out), the starts of the three taking turns. Prints the
// median, the 90th percentile and the slowest start of each, in milliseconds, and the ratio
// of GUARDD's median (answering) to dialog's; the goals are 20 ms, and at most 1.0 of
// dialog. Beside each, the median processor time of one start (user and system, from the
// start to its end when the reader has seen its screen): on a busy machine the elapsed times
// move with the load, the processor times much less.
//
// usage: guardd-startup-bench [RUNS] [PROGRAM]   (default 50 runs, the build's guardd)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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

struct Start {
  double elapsed;  // milliseconds to the first full screen, or -1 when it did not come in 5 s
  double cpu;      // milliseconds of processor time the started program used
};

double Milliseconds(const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; }

Start TimeOneStart(const std::vector<std::string>& argv, bool answers, const std::string& fullScreen) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  Clock::time_point started = Clock::now();
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return {-1, 0};
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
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
    if (seen.find(fullScreen) != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      break;
    }
  }
  ::kill(child, SIGTERM);
  rusage usage{};
  ::wait4(child, nullptr, 0, &usage);
  ::close(terminal);
  return {elapsed, Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median elapsed time, or -1 when a start failed.
double Report(const char* name, std::vector<double> times, const std::vector<double>& cpu) {
  std::sort(times.begin(), times.end());
  if (times.empty() || times.front() < 0) {
    std::printf("%-13s no first screen within 5 s\n", name);
    return -1;
  }
  auto at = [&](double share) { return times[static_cast<std::size_t>(share * (times.size() - 1))]; };
  std::printf("%-13s median %6.2f ms   90%% %6.2f ms   slowest %6.2f ms   processor %5.2f ms   (%zu starts)\n",
              name, at(0.5), at(0.9), times.back(), Median(cpu), times.size());
  return at(0.5);
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string program = argc > 2 ? argv[2] : std::string(VIGILOR_PROGRAM_DIR) + "/guardd";
  struct Subject {
    const char* name;
    std::vector<std::string> argv;
    bool answers;
    std::string fullScreen;
    std::vector<double> times;
    std::vector<double> cpu;
  };
  std::vector<Subject> subjects = {{"guardd", {program}, true, "=Menu", {}, {}},
                                   {"guardd-silent", {program}, false, "=Menu", {}, {}}};
  if (Installed("dialog")) subjects.push_back({"dialog", {"dialog", "--msgbox", "Vigilor", "6", "30"}, true, "Vigilor", {}, {}});
  for (int i = 0; i < runs; ++i) {
    for (Subject& subject : subjects) {
      if (!subject.times.empty() && subject.times.back() < 0) continue;
      Start start = TimeOneStart(subject.argv, subject.answers, subject.fullScreen);
      subject.times.push_back(start.elapsed);
      subject.cpu.push_back(start.cpu);
    }
  }
  std::vector<double> medians;
  for (const Subject& subject : subjects) medians.push_back(Report(subject.name, subject.times, subject.cpu));
  if (subjects.size() == 3 && medians[0] > 0 && medians[2] > 0) {
    std::printf("guardd / dialog: %.2f (goal at most 1.0)   processor time: %.2f\n", medians[0] / medians[2],
                Median(subjects[0].cpu) / Median(subjects[2].cpu));
  } else
    std::printf("dialog is not installed or did not start: no ratio\n");
  return 0;
}
