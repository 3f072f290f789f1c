// Runs a built program of the kit with arguments and standard input, and captures its
// standard output, standard error and exit status.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// program: a name in the program directory of the build, e.g. "vigprof". With a deadline
// in seconds, a program still running then is killed (status 137).
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = "", int deadline = 0) {
  TempDir io;
  std::string in = io.Write("stdin", input);
  std::string command = ShellQuote(std::string(VIGILOR_PROGRAM_DIR) + "/" + program);
  if (deadline > 0) command = "timeout -s KILL " + std::to_string(deadline) + " " + command;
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
                                            const std::string& input = "") {
  int in[2], out[2], err[2];
  ProgramResult result;
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return result;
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
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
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
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace test
