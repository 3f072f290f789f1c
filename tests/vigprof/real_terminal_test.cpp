// vigprof in a real terminal (tmux): bash completion of its verbs and options, and the
// progress line of a long run, shown on the terminal only and gone at the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using test::CommandOutput;

class VigprofTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = dir_.Path("tmux.sock");
    // An interactive bash of its own: no start files but this one, vigprof on the PATH
    // and its completion loaded as the package installs it; no history, which bash would
    // write as the test's directory goes.
    std::string rc = dir_.Write("bashrc", "PS1='[vp]'\nunset HISTFILE\nPATH='" + std::string(VIGILOR_PROGRAM_DIR) + "':$PATH\n"
                                "source '" + std::string(VIGILOR_SOURCE_DIR) + "/packaging/bash-completion/vigprof'\n"
                                "cd '" + dir_.path() + "'\n");
    std::string command = Tmux() + " new-session -d -s vigprof -x 120 -y 30 'env -i HOME=" + dir_.path() +
                          " TERM=xterm-256color PATH=/usr/bin:/bin bash --noprofile --rcfile " + rc + " -i'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(WaitFor("[vp]")) << Screen();
  }
  void TearDown() override {
    if (!socket_.empty()) [[maybe_unused]] int status = std::system((Tmux() + " kill-server 2>/dev/null").c_str());
  }
  std::string Tmux() const { return "tmux -S '" + socket_ + "'"; }
  void Keys(const std::string& keys) { ASSERT_EQ(std::system((Tmux() + " send-keys -t vigprof " + keys).c_str()), 0); }
  void Type(const std::string& text) { Keys("-l -- '" + text + "'"); }
  std::string Screen() { return CommandOutput(Tmux() + " capture-pane -p -t vigprof"); }
  bool WaitFor(const std::string& text, int seconds = 10) {
    return test::WaitUntil([&] { return Screen().find(text) != std::string::npos; }, std::chrono::seconds(seconds),
                           std::chrono::milliseconds(50));
  }

  test::TempDir dir_;
  std::string socket_;
};

TEST_F(VigprofTerminal, BashCompletesVerbsOptionsAndAdministrators) {
  Type("vigprof wr");
  Keys("Tab");
  ASSERT_TRUE(WaitFor("[vp]vigprof write")) << Screen();
  Type("--a");
  Keys("Tab");
  ASSERT_TRUE(WaitFor("[vp]vigprof write --as")) << Screen();
  Type("ad");
  Keys("Tab");
  ASSERT_TRUE(WaitFor("[vp]vigprof write --as admin")) << Screen();
  Type("--set AD_SHOW_S");
  Keys("Tab");
  EXPECT_TRUE(WaitFor("--set AD_SHOW_SEVEN_MONTHS=")) << Screen();
  Keys("C-c");
  Type("vigprof re");
  Keys("Tab Tab");
  EXPECT_TRUE(WaitFor("records  report")) << Screen();
}

// The progress line goes to the terminal while a long run lasts and is taken away at the
// end; with standard error not a terminal there is none. A large sparse file makes the run
// long, but how long depends on the machine (its parts are read by several threads at
// once): it grows until a run takes over two seconds, where the line must have shown.
TEST_F(VigprofTerminal, ProgressIsShownOnTheTerminalAndGoneAtTheEnd) {
  std::filesystem::create_directory(dir_.Path("site"));
  const std::string large = dir_.Write("site/a.prf", "");
  for (const char* name : {"b.prf", "c.prf"}) dir_.Write(std::string("site/") + name, "AD_MASTER.1\r\n");
  const std::string log = dir_.Path("pane.log");
  Keys("");
  ASSERT_EQ(std::system((Tmux() + " pipe-pane -t vigprof 'cat >> " + log + "'").c_str()), 0);
  int status = -1;
  long milliseconds = 0;
  for (std::uintmax_t gibibytes = 12; gibibytes <= 768 && milliseconds < 2000; gibibytes *= 2) {
    std::filesystem::resize_file(large, gibibytes << 30);
    std::filesystem::remove(dir_.Path("took"));
    dir_.Write("pane.log", "");
    Type("s=$(date +%s%N); vigprof check -r site > out.txt; echo $? $((($(date +%s%N) - s) / 1000000)) > took");
    Keys("Enter");
    std::string took = dir_.WaitForContent("took", std::chrono::seconds(120));
    ASSERT_EQ(std::sscanf(took.c_str(), "%d %ld", &status, &milliseconds), 2) << Screen();
    ASSERT_EQ(status, 2) << Screen();
  }
  ASSERT_GE(milliseconds, 2000) << "no check of a sparse file up to 768 GiB lasted two seconds";
  const std::string bytes = dir_.Read("pane.log");
  const auto shown = bytes.find("vigprof: 1 of 3 files, ");
  ASSERT_NE(shown, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\033[K", shown), std::string::npos) << "the line is taken away";
  EXPECT_EQ(Screen().find("of 3 files"), std::string::npos) << Screen();
  EXPECT_EQ(dir_.Read("out.txt").find("of 3 files"), std::string::npos);

  test::ProgramResult piped = test::RunProgram("vigprof", {"check", "-r", dir_.Path("site")}, "", 120);
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
