// Children of a test: each wait on one has a deadline, and a child the test forked is
// ended and reaped whatever the test's assertions do.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace test {

// How long a test waits for a child by default: far beyond what any child of the suite
// needs, short of ctest's own timeout, so that a hang is a failure with a message.
constexpr std::chrono::seconds kChildDeadline{120};

// Waits for pid until the deadline; a child still running then is killed and reaped. The
// raw wait status, or nothing when the child had to be killed (or was not ours).
inline std::optional<int> WaitWithDeadline(pid_t pid, std::chrono::milliseconds deadline = kChildDeadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= until) break;
    ::usleep(2000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

// This process's environment with NAME=VALUE entries that replace or add to it: a name
// given twice would leave the child the parent's value (getenv takes the first).
inline std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> byName;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    byName[entry.substr(0, entry.find('='))] = entry;
  }
  for (const auto& entry : extra) byName[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> all;
  for (auto& [name, entry] : byName) all.push_back(entry);
  return all;
}

// Starts a program (looked up on the PATH when its name has no slash) with that environment,
// its standard input and output from the descriptors given (-1: this process's own). The
// child is killed when the thread that started it ends, so that a test killed at its
// deadline leaves no server behind on the machine (an X server that kept its display would
// meet the next test's). The child's number, or -1.
inline pid_t SpawnChild(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                        int input = -1, int output = -1) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (output >= 0) ::dup2(output, STDOUT_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Everything read from fd until its writers close it (or, with a stop character, until that
// character came), or until the deadline.
inline std::string ReadUntilClosed(int fd, std::chrono::milliseconds deadline = kChildDeadline, int stop = -1) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::string text;
  while (stop < 0 || text.find(static_cast<char>(stop)) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// A child forked by a test (a lock holder, a second program): killed and reaped when the
// object goes, so that a failed assertion before the test's own kill leaves nothing running.
class ForkedChild {
 public:
  explicit ForkedChild(pid_t pid) : pid_(pid) {}
  ~ForkedChild() { Stop(); }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t pid() const { return pid_; }
  // Kills the child (if still running) and reaps it.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    WaitWithDeadline(pid_, std::chrono::seconds(10));
    pid_ = -1;
  }
  // Waits for the child to end by itself; its raw wait status, or nothing when the
  // deadline passed (the child is then killed).
  std::optional<int> Wait(std::chrono::milliseconds deadline = kChildDeadline) {
    if (pid_ <= 0) return std::nullopt;
    auto status = WaitWithDeadline(pid_, deadline);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// The exit code (0 to 255) of a raw wait status, or -1 when the child did not exit.
inline int ExitCode(const std::optional<int>& status) {
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Runs body in a child process; returns body's result (0 to 255), or -1 when the child
// did not end normally or within the deadline.
inline int RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline = kChildDeadline) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(body() & 0xFF);
  if (child < 0) return -1;
  return ExitCode(WaitWithDeadline(child, deadline));
}

// Runs body in a child whose files cannot grow beyond maxFileBytes.
inline int RunWithFileSizeLimit(rlim_t maxFileBytes, const std::function<int()>& body) {
  return RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the child
    struct rlimit limit {maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return body();
  });
}

}  // namespace test
