// The vignetcd program when it cannot go resident: without the driver, and beside a
// resident copy that holds its socket, it ends at once with status 0 and says nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "alert/dos/vignetcd.h"
#include "platform/ipx/dos_driver.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/alert/alert_server.h"

namespace {

using namespace std::chrono_literals;

// Should the program wrongly go resident, its session ends at once and the host's
// clearing of the screen shows in the output.
class ShortSession {
 public:
  ShortSession() { ::setenv("SHELL", "/bin/true", 1); }
  ~ShortSession() { ::unsetenv("SHELL"); }
};

void ExpectSilentEnd(const test::ProgramResult& result) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(VignetcdProgram, WithoutTheDriverEndsSilentlyWithZero) {
  ShortSession session;
  {
    test::ServerSetting none("");
    ExpectSilentEnd(test::RunProgram("vignetcd", {}));
  }
  test::SilentPort nobody;
  test::ServerSetting silent(nobody.text());
  ExpectSilentEnd(test::RunProgram("vignetcd", {}));
}

// The resident copy here holds socket 0x8717 for the machine; the second copy ends and
// the first still answers.
TEST(VignetcdProgram, BesideAResidentCopyEndsSilentlyWithZero) {
  ShortSession session;
  test::LoopbackRelay relay;
  test::ServerSetting setting(relay.text());
  ASSERT_TRUE(vignetcd::StartUp());
  ExpectSilentEnd(test::RunProgram("vignetcd", {}));

  test::AlertServer server(relay.address());
  server.SendAlert("the first copy");
  for (int i = 0; i < 10; ++i) ipxdos::ServiceEvents(20);
  EXPECT_EQ(server.Answer(500ms), 0) << "no screen installed here: answered as not shown";
  ipxdos::RestartMachine();
}

// vignetcd started on a terminal of the test's own, with a session script for its shell.
class OnTerminal {
 public:
  OnTerminal(const std::string& server, const std::string& script) {
    std::string session = dir_.Write("session.sh", "#!/bin/sh\n" + script);
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);
    winsize size{25, 80, 0, 0};
    child_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (child_ == 0) {
      ::setenv("IPX_SERVER", server.c_str(), 1);
      ::setenv("SHELL", session.c_str(), 1);
      ::setenv("TERM", "xterm-256color", 1);
      std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/vignetcd";
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~OnTerminal() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGHUP);
      ::waitpid(child_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }
  bool started() const { return child_ > 0; }

  // Reads what the terminal shows until the text has come (true) or the wait is over.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds wait = 10s) {
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      if (shown.find(text) != std::string::npos) return true;
      pollfd ready{terminal_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char bytes[4096];
      ssize_t got = ::read(terminal_, bytes, sizeof bytes);
      if (got <= 0) break;
      shown.append(bytes, static_cast<size_t>(got));
    }
    return shown.find(text) != std::string::npos;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(::write(terminal_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // The program's exit status, once it has ended.
  int Status() {
    ReadUntil("\x01never shown", 3s);
    int status = 0;
    ended_ = ::waitpid(child_, &status, 0) == child_;
    return ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string shown;

 private:
  test::TempDir dir_;
  int terminal_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
};

// The session's output comes through as it was written, typed input reaches the session,
// and the session's exit status is the program's.
TEST(VignetcdProgram, HostsTheSessionAndEndsWithItsStatus) {
  test::LoopbackRelay relay;
  OnTerminal terminal(relay.text(), "printf 'hosted\\033[1mbold\\033[0m\\n'\nread line\necho \"got $line\"\nexit 5\n");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("hosted\033[1mbold\033[0m")) << terminal.shown;
  terminal.Type("yes\r");
  EXPECT_TRUE(terminal.ReadUntil("got yes")) << terminal.shown;
  EXPECT_EQ(terminal.Status(), 5);
}

// Under the window the keys are the window's: typed text is dropped, ESC as the kitty
// keyboard protocol sends it closes the window, and what is typed after it is the
// session's again.
TEST(VignetcdProgram, KeysUnderTheWindowAreDroppedUntilEsc) {
  test::LoopbackRelay relay;
  test::AlertServer server(relay.address());
  OnTerminal terminal(relay.text(), "echo listening\nread line\necho \"got $line\"\n");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("listening"));
  server.SendAlert("keys");
  ASSERT_EQ(server.Answer(5s), 1);
  ASSERT_TRUE(terminal.ReadUntil("\u255D")) << "the window's last corner";
  terminal.Type("dropped\r");
  terminal.Type("\x1b[27u");
  ASSERT_TRUE(terminal.ReadUntil("\x1b[K", 5s)) << "the screen put back: its blank lines erased again";
  terminal.Type("kept\r");
  EXPECT_TRUE(terminal.ReadUntil("got kept")) << terminal.shown;
  EXPECT_EQ(terminal.shown.find("dropped"), std::string::npos);
  EXPECT_EQ(terminal.Status(), 0);
}

}  // namespace
