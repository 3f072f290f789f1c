// vignetcl as a user starts it, on the kit's relay with vignet-send: without a session bus
// every alert is answered and logged, and nothing else is tried; on both sockets by
// option; a second copy, a missing tunnel server, --help and --version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/alert/network.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/vignetcl/client_program.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::Lines;

// Compared as a whole line, program name included. The journal test further down looks for the
// same sentence without that name, because there the name travels in a field of its own.
constexpr char kNoBus[] = "vignetcl: no session bus: alerts are answered and logged, not shown";

TEST(ClientProgram, WithoutASessionBusAnswersAndLogsEveryAlert) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  test::ClientProgram client(relay.server());
  auto started = client.LinesUntil("listening on");
  ASSERT_TRUE(started);
  // The whole list is compared, so the notice comes first, the listening line second, and any
  // extra line at the start fails the test.
  EXPECT_EQ(*started, (Lines{kNoBus, "vignetcl: listening on socket 0x8717 through the IPX tunnel server at " +
                                         relay.server()}));

  // Each round has its own number in the text, so waiting for "Virus 2" cannot be satisfied by
  // what round 1 logged.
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
    // One line since the last read means that the missing bus is not reported again with each
    // alert.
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
  // The two --socket options add up rather than the last one winning. With --log prefixed each
  // line begins with its priority in angle brackets: <6> for the start, <2> for an alert, the same
  // 2 that the journal test finds as PRIORITY.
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

  // The first client is still running and holds both sockets, so asking for just one of them is
  // enough to collide. The second copy ends by itself with status 0: finding another client there
  // does not count as a failure.
  test::ClientProgram second(relay.server(), {"--socket", "0x8717"});
  Lines said;
  EXPECT_EQ(second.process().Finish(&said, 10s), 0);
  EXPECT_EQ(said, (Lines{kNoBus, "vignetcl: socket 0x8717 is held by another alert client on this machine"}));
  // Exactly one answer: the second copy neither took the socket from the first nor answers beside
  // it.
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
  // 0x4000 is the socket the alerts are sent from, not one a client may listen on. A wrong option
  // ends with status 2 and the usage, while the missing server setting below ends with 1.
  auto wrong = test::RunProgram("vignetcl", {"--socket", "0x4000"}, "", 10);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, StartsWith("vignetcl: --socket takes 0x8717 or 0x8716\nusage: "));

  test::ClientProgram unset("");
  Lines said;
  EXPECT_EQ(unset.process().Finish(&said, 10s), 1);
  // A single line: the setting is checked before the session bus is reported on, or the no-bus
  // notice would stand here too.
  EXPECT_EQ(said, Lines{"vignetcl: IPX_SERVER is not set: it names the IPX tunnel server (HOST or HOST:PORT)"});
}

}  // namespace

namespace {

// A journal of the test's own: in a mount namespace of a child, a tmpfs over /run holds the
// socket that libsystemd sends its entries to, so the child's vignetcl writes to the test
// and never to the machine's journal. vignetcl's standard error is given to it as the
// journal's stream (JOURNAL_STREAM), as the service manager gives it; what the socket gets
// goes into a file of the test.
int RunWithAJournalOfItsOwn(const std::string& server, const test::TempDir& dir) {
  // The order matters: the mounts are made private before the tmpfs goes over /run, since on a
  // shared mount it would spread out of this namespace and cover the machine's own /run. Status 77
  // tells the caller to skip the test.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("vigilor-test", "/run", "tmpfs", 0, "size=1m,mode=0755") != 0)
    return 77;
  ::mkdir("/run/systemd", 0755);
  ::mkdir("/run/systemd/journal", 0755);
  // A datagram socket keeps entries apart, one for each recv. It is bound before the client
  // starts, so the first entries wait in its queue.
  int journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un name{};
  name.sun_family = AF_UNIX;
  std::strcpy(name.sun_path, "/run/systemd/journal/socket");
  if (::bind(journal, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0) return 3;

  // Opened before the client starts, because the device and inode of this very file go into its
  // environment.
  int err = ::open(dir.Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat stream;
  ::fstat(err, &stream);
  // Device and inode in decimal with a colon between: device 2049 and inode 131 give
  // JOURNAL_STREAM=2049:131. A program compares them with its own standard error to learn whether
  // that leads to the journal.
  std::string journalStream = "JOURNAL_STREAM=" + std::to_string(stream.st_dev) + ":" + std::to_string(stream.st_ino);
  std::vector<std::string> environment = {"IPX_SERVER=" + server, "HOME=" + dir.path(),
                                          "XDG_RUNTIME_DIR=" + dir.path(), "DBUS_SESSION_BUS_ADDRESS=",
                                          journalStream, "PATH=/usr/bin:/bin"};
  // These pointers lead into the strings of environment, which must not change or go away before
  // the spawn. The null pointer ends the list.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = test::Program("vignetcl");
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made as standard error stays open in the client, although err itself closes on exec.
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  pid_t client = -1;
  if (::posix_spawn(&client, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) return 4;

  std::ofstream entries(dir.Path("journal"), std::ios::binary);
  bool sent = false;
  // Ends at the alert's entry or after 15 s. Running out of time still returns 0, and the caller's
  // checks then fail on the missing text.
  for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
    pollfd ready{journal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char entry[8192];
    ssize_t got = ::recv(journal, entry, sizeof entry, 0);
    if (got <= 0) continue;
    std::string text(entry, static_cast<size_t>(got));
    entries << text << "\n--\n";
    if (text.find("VIGNET_TEXT") != std::string::npos) break;
    // The alert goes out once, and only after the client says that it listens; sent earlier, it
    // could find nobody there.
    if (!sent && text.find("MESSAGE=listening on socket") != std::string::npos) {
      sent = true;
      std::string command = test::ShellQuote(test::Program("vignet-send")) + " --server " + server +
                            " --wait 1 'Virus in café' > " + test::ShellQuote(dir.Path("answers"));
      // This waits until vignet-send has ended. What the client logs meanwhile stays queued in the
      // socket for the next recv.
      if (std::system(command.c_str()) != 0) return 5;
    }
  }
  ::kill(client, SIGTERM);
  test::WaitWithDeadline(client, 3s);  // kills and reaps a client still there
  return 0;
}

TEST(ClientProgram, UnderTheServiceManagerWritesEachAlertToTheJournal) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  test::TempDir dir;
  // The child changes its own mounts and leaves those of the test program alone. Its findings come
  // back as files in dir, its status as the return value.
  int status = test::RunInChild([&] { return RunWithAJournalOfItsOwn(relay.server(), dir); });
  if (status == 77) GTEST_SKIP() << "no mount namespace of the test's own (the test needs root)";
  ASSERT_EQ(status, 0);
  std::string journal = dir.Read("journal");
  EXPECT_THAT(journal, HasSubstr("MESSAGE=no session bus: alerts are answered and logged, not shown\nPRIORITY=4\n"
                                 "SYSLOG_IDENTIFIER=vignetcl\n"));
  size_t alert = journal.find("MESSAGE=alert from node ");
  ASSERT_NE(alert, std::string::npos) << journal;
  // Cut at the separator, so a field of another entry cannot satisfy the checks. With the alert at
  // 300 and the separator at 520, the entry is the 220 characters from 300 on.
  std::string entry = journal.substr(alert, journal.find("\n--\n", alert) - alert);
  // The line feed at the end of each field makes the match exact: VIGNET_RESULT=0 would otherwise
  // also be found in a longer value.
  for (const std::string field :
       {"MESSAGE_ID=7ceb9b04e39b43c48e3a91a042e20f33\n", "PRIORITY=2\n", "SYSLOG_IDENTIFIER=vignetcl\n",
        "VIGNET_TEXT=Virus in café\n", "VIGNET_SERVER_NETWORK=00000000\n", "VIGNET_SERVER_SOCKET=0x4000\n",
        "VIGNET_CLIENT_SOCKET=0x8717\n", "VIGNET_RESULT=0\n"})
    EXPECT_THAT(entry, HasSubstr(field));
  EXPECT_THAT(entry, ::testing::ContainsRegex("\nVIGNET_SERVER_NODE=7F000001[0-9A-F]{4}\n"));
  std::string answers = dir.Read("answers");
  auto answer = test::ParseAnswer(answers.substr(0, answers.find('\n')));
  ASSERT_TRUE(answer) << answers;
  EXPECT_EQ(answer->result, "0");
  EXPECT_EQ(dir.Read("stderr"), "") << "everything went to the journal";
}

}  // namespace
