// GUARDD in a real terminal: tmux at 80 by 25, driven by keys and read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    ::pclose(pipe);
  }
  return out;
}

class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    session_ = "guardd-real-" + std::to_string(::getpid());
    socket_ = dir_.Path("tmux.sock");
  }
  void TearDown() override {
    if (!session_.empty()) std::system((Tmux() + " kill-server 2>/dev/null").c_str());
  }
  std::string Tmux() const { return "tmux -S '" + socket_ + "'"; }

  // Starts the program from a script that notes its process number, its exit code and
  // the terminal's modes before and after it, then waits.
  void Start(const std::string& arguments = "") {
    std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardd";
    std::string script = dir_.Write("run.sh", "cd '" + dir_.path() + "'\n"
                                    "stty -a > before.txt\n"
                                    "sh -c 'echo $$ > pid.txt; exec \"$0\" \"$@\"' '" + program + "' " + arguments + "\n"
                                    "echo $? > exit.txt\n"
                                    "stty -a > after.txt\n"
                                    "sleep 60\n");
    std::string command = Tmux() + " new-session -d -s " + session_ + " -x 80 -y 25 'sh " + script + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();
  }
  void Keys(const std::string& keys) {
    std::system((Tmux() + " send-keys -t " + session_ + " " + keys).c_str());
  }
  std::string Screen() { return Output(Tmux() + " capture-pane -p -t " + session_); }
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitForFile(const std::string& name) {
    for (int i = 0; i < 100; ++i) {
      if (dir_.Has(name) && !dir_.Read(name).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string AlternateScreen() {
    return Output(Tmux() + " display -p -t " + session_ + " '#{alternate_on}'");
  }

  test::TempDir dir_;
  std::string session_, socket_;
};

TEST_F(RealTerminal, MainScreenKeysHelpGuideSearchAndExit) {
  Start();
  std::string main = Screen();
  EXPECT_THAT(main, HasSubstr("                           Vigilor/DOS Administrator"));
  EXPECT_THAT(main, HasSubstr("  File  Password  Help"));
  EXPECT_THAT(main, HasSubstr("░░░░░░░░░░"));
  EXPECT_EQ(AlternateScreen(), "1\n");

  Keys("F2");
  ASSERT_TRUE(WaitFor("The available hot keys are:")) << Screen();
  EXPECT_THAT(Screen(), HasSubstr("Alt+P = Password menu pull-down"));
  Keys("Enter");
  ASSERT_TRUE(WaitFor("F10=Menu"));

  Keys("F10 Right Right Down");  // Help menu, first item highlighted
  ASSERT_TRUE(WaitFor("Administrator's guide")) << Screen();
  Keys("Down Enter");
  ASSERT_TRUE(WaitFor("admingd.lst *** ")) << Screen();
  EXPECT_THAT(Screen(), HasSubstr("F4=Find  F5=Next  Esc=Return"));

  Keys("F4");
  ASSERT_TRUE(WaitFor("Specify search string")) << Screen();
  Keys("password Enter");
  ASSERT_TRUE(WaitFor("F4=Find")) << Screen();
  std::string found = Screen();
  EXPECT_THAT(found, Not(HasSubstr("Specify search string")));
  EXPECT_THAT(found, HasSubstr("assword"));
  Keys("F5");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_THAT(Screen(), Not(HasSubstr("String not found.")));
  Keys("F4 C-u");
  ASSERT_TRUE(WaitFor("Specify search string"));
  Keys("'no such text anywhere' Enter");
  ASSERT_TRUE(WaitFor("String not found.")) << Screen();
  Keys("Enter");

  Keys("F3");
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  EXPECT_EQ(AlternateScreen(), "0\n");
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));  // the terminal's modes are as they were
}

TEST_F(RealTerminal, TerminalIsRestoredAfterASignal) {
  Start();
  Keys("F2");
  ASSERT_TRUE(WaitFor("The available hot keys are:"));
  ASSERT_TRUE(WaitForFile("pid.txt"));
  std::string pid = dir_.Read("pid.txt");
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "143\n");
  EXPECT_EQ(AlternateScreen(), "0\n");
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));
}

}  // namespace
