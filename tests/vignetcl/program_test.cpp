// vignetcl as a user starts it, on the kit's relay with vignet-send: without a session bus
// every alert is answered and logged, and nothing else is tried; on both sockets by
// option; a second copy, a missing tunnel server, --help and --version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/alert/network.h"
#include "tests/support/run_program.h"
#include "tests/vignetcl/client_program.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::Lines;

constexpr char kNoBus[] = "vignetcl: no session bus: alerts are answered and logged, not shown";

TEST(ClientProgram, WithoutASessionBusAnswersAndLogsEveryAlert) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  test::ClientProgram client(relay.server());
  auto started = client.LinesUntil("listening on");
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, (Lines{kNoBus, "vignetcl: listening on socket 0x8717 through the IPX tunnel server at " +
                                         relay.server()}));

  for (int i = 1; i <= 3; ++i) {
    Lines answers;
    EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", "Virus " + std::to_string(i) + " in café"}, &answers), 0);
    ASSERT_EQ(answers.size(), 1u);
    auto answer = test::ParseAnswer(answers[0]);
    ASSERT_TRUE(answer) << answers[0];
    EXPECT_EQ(answer->socket, "0x8717");
    EXPECT_EQ(answer->result, "0") << "not shown: there is no desktop";
    auto logged = client.LinesUntil("Virus " + std::to_string(i), 5s);
    ASSERT_TRUE(logged);
    ASSERT_EQ(logged->size(), 1u) << "nothing but the alert: " << logged->front();
    EXPECT_THAT(logged->back(), StartsWith("vignetcl: alert from node "));
    EXPECT_THAT(logged->back(), HasSubstr(" socket 0x4000 (network 00000000) on 0x8717, answered with result 0 (not "
                                          "shown): Virus " + std::to_string(i) + " in café"));
  }
  EXPECT_FALSE(client.process().ReadLine(200ms)) << "said once, and nothing more";
}

TEST(ClientProgram, ListensOnBothSocketsByOptionAndASecondCopyEnds) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  test::ClientProgram client(relay.server(), {"--socket", "0x8716", "--socket", "0x8717", "--log", "prefixed"});
  auto started = client.LinesUntil("listening on");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->back(), "<6>vignetcl: listening on socket 0x8716 and 0x8717 through the IPX tunnel server at " +
                                 relay.server());
  for (const char* socket : {"0x8716", "0x8717"}) {
    Lines answers;
    EXPECT_EQ(test::Send(relay.server(), {"--socket", socket, "--wait", "1", "both"}, &answers), 0);
    ASSERT_EQ(answers.size(), 1u) << socket;
    EXPECT_THAT(answers[0], HasSubstr(std::string(" ") + socket + " result=0"));
    auto logged = client.LinesUntil(" both", 5s);
    ASSERT_TRUE(logged);
    EXPECT_THAT(logged->back(), StartsWith("<2>vignetcl: alert from node "));
  }

  test::ClientProgram second(relay.server(), {"--socket", "0x8717"});
  Lines said;
  EXPECT_EQ(second.process().Finish(&said, 10s), 0);
  EXPECT_EQ(said, (Lines{kNoBus, "vignetcl: socket 0x8717 is held by another alert client on this machine"}));
  Lines answers;
  EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", "still the first"}, &answers), 0);
  EXPECT_EQ(answers.size(), 1u);
}

TEST(ClientProgram, HelpAndVersionBeforeAnythingAndAMissingTunnelServer) {
  auto help = test::RunProgram("vignetcl", {"--help"}, "", 10);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("usage: vignetcl [--socket 0x8717|0x8716]..."));
  auto version = test::RunProgram("vignetcl", {"--version"}, "", 10);
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith("vignetcl (Vigilor administration kit) "));
  auto wrong = test::RunProgram("vignetcl", {"--socket", "0x4000"}, "", 10);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, StartsWith("vignetcl: --socket takes 0x8717 or 0x8716\nusage: "));

  test::ClientProgram unset("");
  Lines said;
  EXPECT_EQ(unset.process().Finish(&said, 10s), 1);
  EXPECT_EQ(said, Lines{"vignetcl: IPX_SERVER is not set: it names the IPX tunnel server (HOST or HOST:PORT)"});
}

}  // namespace
