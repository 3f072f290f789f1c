// Runs a built program of the kit with arguments and standard input, and captures its
// standard output, standard error and exit status.
#pragma once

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

// program: a name in the program directory of the build, e.g. "vigprof".
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = "") {
  TempDir io;
  std::string in = io.Write("stdin", input);
  std::string command = ShellQuote(std::string(VIGILOR_PROGRAM_DIR) + "/" + program);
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

}  // namespace test
