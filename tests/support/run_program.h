// Runs a built program of the kit with arguments and standard input, and captures its
// standard output, standard error and exit status.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace test {

struct ProgramResult {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Everything a shell command writes on its standard output, byte for byte.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

// Whether a program of the build's program directory (e.g. "vigprof") is there: one that is
// not fails the test at once, rather than at the end of every wait for it.
inline bool RequireProgram(const std::string& program) {
  if (::access((std::string(VIGILOR_PROGRAM_DIR) + "/" + program).c_str(), X_OK) == 0) return true;
  ADD_FAILURE() << program << " is not in the build's program directory: build it first";
  return false;
}

// The path of a program of the build's program directory, checked as above.
inline std::string ProgramPath(const std::string& program) {
  RequireProgram(program);
  return std::string(VIGILOR_PROGRAM_DIR) + "/" + program;
}

// program: a name in the program directory of the build. A program still running at the
// deadline (in seconds) is killed (status 137); a program that is not built is not run
// (status 127, and the test fails).
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = "",
                                int deadline = static_cast<int>(kChildDeadline.count())) {
  if (!RequireProgram(program)) return {127, "", program + ": not built\n"};
  const std::string path = std::string(VIGILOR_PROGRAM_DIR) + "/" + program;
  TempDir io;
  std::string in = io.Write("stdin", input);
  std::string command = "timeout -s KILL " + std::to_string(deadline) + " " + ShellQuote(path);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " <" + ShellQuote(in) + " >" + ShellQuote(io.Path("stdout")) + " 2>" +
             ShellQuote(io.Path("stderr"));
  int raw = std::system(command.c_str());
  ProgramResult result;
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.out = io.Read("stdout");
  result.err = io.Read("stderr");
  return result;
}

// The same through pipes, never through files: for a program run under conditions that
// would also touch files of the test's own (a file size limit, a disk that is full).
inline ProgramResult RunProgramThroughPipes(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& input = "",
                                            std::chrono::milliseconds deadline = kChildDeadline) {
  int in[2], out[2], err[2];
  ProgramResult result;
  if (!RequireProgram(program) || ::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return result;
  std::string path = std::string(VIGILOR_PROGRAM_DIR) + "/" + program;
  std::vector<char*> argv{path.data()};
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The input is a few lines: it fits the pipe before the program reads any of it.
  ssize_t written = input.empty() ? 0 : ::write(in[1], input.data(), input.size());
  (void)written;  // a program that reads none of it sees the end of its input
  ::close(in[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  const auto until = std::chrono::steady_clock::now() + deadline;
  auto left = [&until] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(ms.count(), 0));
  };
  while (open > 0 && ::poll(fds, 2, left()) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  // A child past the deadline is killed (its output so far is kept): status -1.
  if (child > 0) result.status = ExitCode(WaitWithDeadline(child, std::chrono::milliseconds(left())));
  return result;
}

}  // namespace test
