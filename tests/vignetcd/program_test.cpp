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

// Resident on a terminal of the test's own: the session's output comes through as it was
// written, typed input reaches the session, and the session's exit status is the program's.
TEST(VignetcdProgram, HostsTheSessionAndEndsWithItsStatus) {
  test::LoopbackRelay relay;
  test::ServerSetting setting(relay.text());
  test::TempDir dir;
  std::string session = dir.Write("session.sh", "#!/bin/sh\nprintf 'hosted\\033[1mbold\\033[0m\\n'\nread line\n"
                                                "echo \"got $line\"\nexit 5\n");
  std::filesystem::permissions(session, std::filesystem::perms::owner_all);
  ::setenv("SHELL", session.c_str(), 1);
  int terminal = -1;
  winsize size{25, 80, 0, 0};
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/vignetcd";
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::unsetenv("SHELL");
  ASSERT_GT(child, 0);
  std::string shown;
  bool typed = false;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char bytes[4096];
    ssize_t got = ::read(terminal, bytes, sizeof bytes);
    if (got <= 0) break;
    shown.append(bytes, static_cast<size_t>(got));
    if (!typed && shown.find("bold") != std::string::npos) {
      typed = ::write(terminal, "yes\r", 4) == 4;
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(terminal);
  EXPECT_NE(shown.find("hosted\033[1mbold\033[0m"), std::string::npos) << shown;
  EXPECT_NE(shown.find("got yes"), std::string::npos) << shown;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

}  // namespace
