// The vignetcd program when it cannot go resident: without the driver, and beside a
// resident copy that holds its socket, it ends at once with status 0 and says nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "alert/dos/vignetcd.h"
#include "platform/ipx/dos_driver.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/run_program.h"
#include "tests/vignetcd/alert_server.h"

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

}  // namespace
