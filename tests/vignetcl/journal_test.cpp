// vignetcl as a service of a real systemd, each alert an entry of a real journal with the
// fields a site filters on: this machine's own system booted as a container
// (tests/support/system_container.h), the built programs bound into it, the relay and
// vignet-send run by the test in the container's network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/alert/tunnel_servers.h"
#include "tests/support/system_container.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr char kAlertEntries[] = "journalctl -o export MESSAGE_ID=7ceb9b04e39b43c48e3a91a042e20f33";

// What a command in the container prints once it holds the text, or its last output when
// it never did within the time.
std::string WhenItSays(const test::SystemContainer& container, const std::string& command, const std::string& text,
                       std::chrono::seconds within = 15s) {
  std::string output;
  for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
    output = container.Run(command).output;
    if (output.find(text) != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  return output;
}

TEST(VignetClUnderSystemd, WritesEachAlertToTheJournalWithItsFields) {
  if (std::string why = test::WhyNoSystemContainer(); !why.empty()) GTEST_SKIP() << why;
  test::SystemContainer container({"--private-network", "--bind-ro=" VIGILOR_PROGRAM_DIR ":/mnt/vigilor-programs"});
  if (std::string why = container.unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(container.JoinNetwork());

  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  ASSERT_EQ(container
                .Run("systemd-run --unit=vignetcl --property=DynamicUser=yes --setenv=IPX_SERVER=" + relay.server() +
                     " /mnt/vigilor-programs/vignetcl")
                .status,
            0);
  EXPECT_THAT(WhenItSays(container, "journalctl -u vignetcl -o cat", "listening on"),
              HasSubstr("no session bus: alerts are answered and logged, not shown\n"
                        "listening on socket 0x8717 through the IPX tunnel server at " +
                        relay.server()));

  test::Lines answers;
  EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", "Virus in café"}, &answers), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], ::testing::MatchesRegex("[0-9A-F]{12} 0x8717 result=0")) << "no desktop: not shown";

  std::string entry = WhenItSays(container, kAlertEntries, "VIGNET_TEXT=");
  for (const std::string field :
       {"_SYSTEMD_UNIT=vignetcl.service\n", "_TRANSPORT=journal\n", "SYSLOG_IDENTIFIER=vignetcl\n", "PRIORITY=2\n",
        "VIGNET_TEXT=Virus in café\n", "VIGNET_SERVER_NETWORK=00000000\n", "VIGNET_SERVER_SOCKET=0x4000\n",
        "VIGNET_CLIENT_SOCKET=0x8717\n", "VIGNET_RESULT=0\n"})
    EXPECT_THAT(entry, HasSubstr(field));
  EXPECT_THAT(entry, ::testing::ContainsRegex("\nVIGNET_SERVER_NODE=7F000001[0-9A-F]{4}\n"));
  EXPECT_THAT(container.Run("journalctl -q -o cat VIGNET_RESULT=0 VIGNET_CLIENT_SOCKET=0x8717").output,
              ::testing::MatchesRegex("alert from node 7F000001[0-9A-F]{4} socket 0x4000 \\(network 00000000\\) on "
                                      "0x8717, answered with result 0 \\(not shown\\): Virus in café"))
      << "found by its fields";
  EXPECT_EQ(container.Run("journalctl -q -o cat _SYSTEMD_UNIT=vignetcl.service _TRANSPORT=stdout").output, "")
      << "nothing written as plain lines: the client knew its standard error was the journal";
}

}  // namespace
