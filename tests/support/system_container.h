// This machine's own system booted as a container with systemd as its PID 1, for a test
// that needs a real service manager where the machine's PID 1 may be something else
// (system_container.sh beside this file says how nothing of it reaches the machine).
// Commands run in it through nsenter; the test may join its network.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace test {

struct Outcome {
  int status = -1;     // the exit status, or -1 when the command did not exit (or ran out of time)
  std::string output;  // standard output and error, the last newline taken away
};

// A shell command of this machine, ended at its deadline.
inline Outcome Shell(const std::string& command, int seconds = 60) {
  std::string full = "timeout -s KILL " + std::to_string(seconds) + " sh -c " + ShellQuote(command) + " 2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, got);
  int raw = ::pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  if (outcome.output.ends_with('\n')) outcome.output.pop_back();
  return outcome;
}

// Why this machine cannot boot a system container, or nothing when it may.
inline std::string WhyNoSystemContainer() {
  if (::geteuid() != 0) return "a system container needs root";
  if (Shell("command -v systemd-nspawn && command -v unshare && command -v nsenter").status != 0)
    return "no systemd-nspawn (systemd-container), unshare or nsenter on this machine";
  return "";
}

// Booted when made (nspawn's options as given: its network, what it binds in); powered
// off, and its control groups removed, when the object goes.
class SystemContainer {
 public:
  explicit SystemContainer(const std::vector<std::string>& nspawnOptions) {
    static int made = 0;  // a name of its own for each, in this run and among runs
    const std::string name = "vigilor-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    std::vector<std::string> command = {"unshare", "--mount", "--propagation", "private", "sh", kScript,
                                        dir_.path(), name};
    command.insert(command.end(), nspawnOptions.begin(), nspawnOptions.end());
    int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    nspawn_ = SpawnChild(command, MergedEnvironment({}), nothing);
    if (nothing >= 0) ::close(nothing);
    leader_ = FindSystemd(std::chrono::seconds(30));
    if (leader_ > 0) booted_ = WaitForBoot(std::chrono::seconds(120));
  }
  ~SystemContainer() {
    if (nspawn_ > 0) {
      ::kill(nspawn_, SIGTERM);  // nspawn halts the container and waits for it
      WaitWithDeadline(nspawn_, std::chrono::seconds(30));
    }
    Shell("sh " + ShellQuote(kScript) + " --clean " + ShellQuote(dir_.path()));
  }
  SystemContainer(const SystemContainer&) = delete;
  SystemContainer& operator=(const SystemContainer&) = delete;

  // Why the container is not there to use (a machine that cannot run one), with what its
  // console said; nothing once it has started.
  std::string unavailable() const {
    if (leader_ < 0) return "this machine cannot run a system container; systemd-nspawn said:\n" + console();
    if (!booted_) return "the container's systemd did not finish starting; its console:\n" + console();
    return "";
  }
  std::string console() const { return dir_.Read("console.log"); }

  Outcome Run(const std::string& command, int seconds = 60) const {
    return Shell("nsenter --target " + std::to_string(leader_) +
                     " --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 sh -c " + ShellQuote(command),
                 seconds);
  }

  // Joins the calling thread (and what it starts from then on) to the container's network.
  bool JoinNetwork() const {
    int fd = ::open(("/proc/" + std::to_string(leader_) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    bool joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
    return joined;
  }

 private:
  static constexpr char kScript[] = VIGILOR_SOURCE_DIR "/tests/support/system_container.sh";

  // nspawn's child once it has become systemd; nothing once nspawn has ended.
  pid_t FindSystemd(std::chrono::seconds within) const {
    const std::string pid = std::to_string(nspawn_);
    for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
      std::string stat = TempDir::ReadFile("/proc/" + pid + "/stat");
      if (auto state = stat.rfind(") "); state == std::string::npos || stat[state + 2] == 'Z') break;
      std::istringstream children(TempDir::ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
      for (pid_t child; children >> child;)
        if (TempDir::ReadFile("/proc/" + std::to_string(child) + "/comm") == "systemd\n") return child;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  // Until the system says it has started, however that went.
  bool WaitForBoot(std::chrono::seconds within) const {
    for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
      Outcome state = Run("systemctl is-system-running --wait", 30);
      if (state.output == "running" || state.output == "degraded") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  TempDir dir_;
  pid_t nspawn_ = -1;
  pid_t leader_ = -1;
  bool booted_ = false;
};

}  // namespace test
