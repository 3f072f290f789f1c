// Window-system sessions for the tests of the real thing: child processes, a private
// Xvfb display, windows found by their titles.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

// A child process with extra environment entries, ended when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // The exit status once the process ends, -1 when it is still running after the time.
  int Wait(int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// What a shell command prints, without the trailing line ends and blanks.
inline std::string Output(const std::string& command) {
  std::string result;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) result += buffer;
    ::pclose(pipe);
  }
  while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) result.pop_back();
  return result;
}

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Starts Xvfb on a display it picks itself (it writes the number into a pipe); the
// display's name, or empty when it did not start.
inline std::string StartDisplay(std::unique_ptr<Child>& server) {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                            "0", "1024x768x24", "-nolisten", "tcp"});
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

// The first visible window whose whole title matches the pattern, waiting up to 10 s.
inline std::string FindWindow(const std::string& display, const std::string& titlePattern) {
  return Output("DISPLAY=" + display + " timeout 10 xdotool search --sync --onlyvisible --name '^" + titlePattern +
                "$' 2>/dev/null | head -1");
}

}  // namespace test
