// vigprof on a real terminal (tmux): passwords are not shown while typed, and the terminal
// gets its echo back however the program ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/build_passwords.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

// One tmux server of its own, running one command in a window of 100 by 20. Its socket
// lies in a directory of the session's own, so that a server still ending from an earlier
// session cannot stand in the way of the next.
class TerminalSession {
 public:
  explicit TerminalSession(const std::string& command) : socket_(socketDir_.Path("tmux.sock")) {
    Tmux("new-session -d -x 100 -y 20 " + test::ShellQuote(command));
  }
  ~TerminalSession() { Tmux("kill-server"); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  std::string Screen() const { return Output("capture-pane -p"); }

  // Waits up to 10 seconds for the text to appear on the screen.
  bool WaitFor(const std::string& text) const {
    return test::WaitUntil([&] { return Screen().find(text) != std::string::npos; }, std::chrono::seconds(10),
                           std::chrono::milliseconds(50));
  }

  void Type(const std::string& text) const { Tmux("send-keys -l " + test::ShellQuote(text)); }
  void Press(const std::string& key) const { Tmux("send-keys " + key); }

 private:
  std::string Command(const std::string& arguments) const {
    return "env -u TMUX tmux -S " + test::ShellQuote(socket_) + " " + arguments;
  }
  void Tmux(const std::string& arguments) const {
    std::string command = Command(arguments) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  std::string Output(const std::string& arguments) const {
    std::string text;
    if (FILE* pipe = ::popen(Command(arguments).c_str(), "r")) {
      char chunk[512];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
      ::pclose(pipe);
    }
    return text;
  }

  test::TempDir socketDir_;
  std::string socket_;
};

// The shell line that runs vigprof and then reports its exit status and the echo setting.
std::string RunAndReport(const std::string& arguments) {
  // The shell traps Ctrl+C so that it reports after vigprof has ended on it.
  return "sh -c " + test::ShellQuote("trap \"echo INTERRUPTED\" INT; " + test::ShellQuote(std::string(VIGILOR_PROGRAM_DIR) + "/vigprof") + " " +
                                     arguments +
                                     "; echo \"EXIT=$?\"; "
                                     "if stty -a | grep -q -- '-echo '; then echo ECHO-OFF; else echo ECHO-ON; fi; "
                                     "sleep 60");
}

TEST(PasswordTerminal, TypedPasswordsAreNotShown) {
  test::TempDir dir;
  TerminalSession session(RunAndReport("passwd --dir " + test::ShellQuote(dir.path())));
  ASSERT_TRUE(session.WaitFor("Old password:"));
  session.Type(test::kMasterOldPassword);
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("New password:"));
  session.Type("Hidden7");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("New password (again):"));
  session.Type("Hidden7");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("ECHO-")) << session.Screen();
  std::string screen = session.Screen();
  EXPECT_NE(screen.find("New password was saved"), std::string::npos) << screen;
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ECHO-ON"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(test::kMasterOldPassword), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Hidden7"), std::string::npos) << screen;
  EXPECT_EQ(dir.Read("password.dat").size(), 8u);
}

TEST(PasswordTerminal, InterruptedWhileAskingGivesTheEchoBack) {
  test::TempDir dir;
  TerminalSession session(RunAndReport("challenge --dir " + test::ShellQuote(dir.path()) + " 2024/03/07"));
  ASSERT_TRUE(session.WaitFor("Password:"));
  session.Type("half");
  session.Press("C-c");
  ASSERT_TRUE(session.WaitFor("ECHO-")) << session.Screen();
  std::string screen = session.Screen();
  EXPECT_NE(screen.find("ECHO-ON"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_FALSE(dir.Has("password.dat"));
}

}  // namespace
