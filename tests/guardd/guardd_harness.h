// Runs the DOS administrator on a headless screen with a program directory of its
// own, and reads what it shows.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "guardd/guardd.h"
#include "platform/dos/directory.h"
#include "platform/dos/system_text.h"
#include "platform/tv/headless_backend.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace guardd_test {

class GuardHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::KeepNamesIn(dos::CharacterSet::Oem);  // as the program keeps them
    savedDirectory_ = dos::CurrentDirectory();
    ASSERT_TRUE(dos::ChangeDirectory(work.path()));
  }
  void TearDown() override { dos::ChangeDirectory(savedDirectory_); }

  // Runs the program with the arguments after its name; answers its exit code.
  int Run(std::vector<std::string> arguments = {}) {
    std::vector<std::string> all = {"guardd"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    guardd::RunOptions options;
    options.screen = &screen;
    options.programDirectory = programDir.path();
    return guardd::Run(static_cast<int>(all.size()), argv.data(), options);
  }

  // Takes a copy of what is on the screen at this point of the script.
  void Capture(std::string& into) {
    screen.then([this, &into] { into = screen.screen().text(); });
  }
  std::string Row(int y) const { return tv::cp437ToUtf8(screen.row(y)); }

  tv::THeadlessBackend screen{80, 25};
  test::TempDir programDir;
  test::TempDir work;  // the current directory of the run

 private:
  std::string savedDirectory_;
};

// The text of the message box on a screen, its lines joined by blanks.
inline std::string MessageBoxText(const std::string& screenText) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < screenText.size()) {
    std::size_t end = screenText.find('\n', start);
    rows.push_back(screenText.substr(start, end - start));
    start = end + 1;
  }
  // The box is 60 by 13 in the desktop (rows 2 to 23): its text rows are 2 to 9 of it.
  std::string text;
  const int boxTop = 2 + (22 - 13) / 2;
  // No box: its top left corner is not there.
  if (rows.size() <= static_cast<std::size_t>(boxTop) || rows[boxTop].find("╔") == std::string::npos) return text;
  for (int y = boxTop + 2; y < boxTop + 10 && y < static_cast<int>(rows.size()); ++y) {
    // Columns 13 to 67 of the screen, counted in characters, not bytes.
    std::string line = rows[static_cast<std::size_t>(y)];
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t n = 1;
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c >= 0xF0) n = 4;
      else if (c >= 0xE0) n = 3;
      else if (c >= 0xC0) n = 2;
      chars.push_back(line.substr(i, n));
      i += n;
    }
    std::string part;
    for (int x = 10 + 3; x < 10 + 58 && x < static_cast<int>(chars.size()); ++x) part += chars[static_cast<std::size_t>(x)];
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

// Runs `body` in a child process; answers its exit code and what it wrote to stdout.
struct ChildResult {
  int exitCode = -1;
  std::string output;
};
inline ChildResult RunInChild(const std::function<void()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    body();
    std::fflush(stdout);
    ::_exit(99);
  }
  ::close(pipeFds[1]);
  test::ForkedChild running(child);
  ChildResult result;
  result.output = test::ReadUntilClosed(pipeFds[0]);
  ::close(pipeFds[0]);
  result.exitCode = test::ExitCode(running.Wait());
  return result;
}

}  // namespace guardd_test
