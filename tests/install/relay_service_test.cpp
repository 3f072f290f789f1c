// The relay's package under a real service manager: this machine's own system booted as a
// container with systemd as its PID 1 (tests/support/system_container.h), the relay package
// built from this tree installed in it, and the service started by its hardened unit. The
// test joins the container's network, where the relay listens on the unit's own
// 0.0.0.0:213, and uses it as the alert network does: stations of both interfaces, the DOS
// client itself among them, and vignet-send. The desktop package's user unit for vignetcl
// runs there too, under a user's own service manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/alert/network.h"
#include "tests/support/system_container.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPackages = "/mnt/vigilor-packages";
const std::string kRelayPackage = kPackages + "/vigilor-relay_" VIGILOR_VERSION "_amd64.deb";
const std::string kToolsPackage = kPackages + "/vigilor-tools_" VIGILOR_VERSION "_amd64.deb";
const std::string kDesktopPackage = kPackages + "/vigilor-desktop_" VIGILOR_VERSION "_amd64.deb";
const std::string kServer = "127.0.0.1:213";

// The number a field of a /proc status file holds, e.g. "CapEff".
std::string StatusField(const std::string& status, const std::string& field) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(field + ":")) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
  return "";
}

// vignet-send to every station; its answer lines, or none when nobody answered in time.
test::Lines AlertEveryone(const std::string& text, const char* socket = "0x8717") {
  test::Lines lines;
  test::Send(kServer, {"--socket", socket, "--to", "all", "--wait", "0.5", text}, &lines);
  return lines;
}

class RelayService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unavailable_ = test::WhyNoSystemContainer();
    if (!unavailable_.empty()) return;
    packages_ = new test::TempDir;
    const std::string cpack =
        "cd " + test::ShellQuote(VIGILOR_BINARY_DIR) + " && cpack -G DEB -B " + test::ShellQuote(packages_->path());
    test::Outcome packaged = test::Shell(cpack, 300);
    built_ = packaged.status == 0;
    if (!built_) cpackSaid_ = packaged.output;
    container_ = new test::SystemContainer({"--private-network", "--bind-ro=" + packages_->path() + ":" + kPackages});
    unavailable_ = container_->unavailable();
    if (unavailable_.empty()) joined_ = container_->JoinNetwork();
  }
  static void TearDownTestSuite() {
    delete container_;
    delete packages_;
    container_ = nullptr;
    packages_ = nullptr;
  }

  // Every test starts from the package installed and its relay running.
  void SetUp() override {
    if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
    ASSERT_TRUE(built_) << "cpack failed:\n" << cpackSaid_;
    ASSERT_TRUE(joined_) << "cannot join the container's network";
    if (container_->Run("dpkg-query -W -f '${Status}' vigilor-relay").output != "install ok installed") {
      ASSERT_EQ(Run("dpkg -i " + kRelayPackage), 0);
    }
    ASSERT_EQ(Run("systemctl start ipxrelay"), 0);
    ASSERT_TRUE(test::ServerAnswers(kServer, 10s)) << Inside("journalctl -u ipxrelay --no-pager");
  }

  static int Run(const std::string& command) {
    test::Outcome outcome = container_->Run(command);
    if (outcome.status != 0) std::cerr << command << ": " << outcome.output << "\n";
    return outcome.status;
  }
  static std::string Inside(const std::string& command) { return container_->Run(command).output; }

  static std::string unavailable_, cpackSaid_;
  static bool built_, joined_;
  static test::TempDir* packages_;
  static test::SystemContainer* container_;
};

std::string RelayService::unavailable_;
std::string RelayService::cpackSaid_;
bool RelayService::built_ = false;
bool RelayService::joined_ = false;
test::TempDir* RelayService::packages_ = nullptr;
test::SystemContainer* RelayService::container_ = nullptr;

// The unit as systemd runs it: its own dynamic user, no right but the low port, no new
// privileges, a system call filter, and an exposure of 2.0 at most as systemd rates the
// running service.
TEST_F(RelayService, RunsSandboxedByItsUnit) {
  EXPECT_EQ(Inside("systemctl is-active ipxrelay"), "active");
  EXPECT_THAT(Inside("journalctl -u ipxrelay -o cat --no-pager"), HasSubstr("ipxrelay: listening on 0.0.0.0:213"));

  const std::string pid = Inside("systemctl show -P MainPID ipxrelay");
  const std::string status = Inside("cat /proc/" + pid + "/status");
  const int uid = std::stoi(StatusField(status, "Uid"));
  EXPECT_TRUE(uid >= 61184 && uid <= 65519) << uid << ": a user of the range systemd makes for a service";
  EXPECT_EQ(StatusField(status, "CapEff"), "0000000000000400") << "CAP_NET_BIND_SERVICE alone";
  EXPECT_EQ(StatusField(status, "CapBnd"), "0000000000000400");
  EXPECT_EQ(StatusField(status, "NoNewPrivs"), "1");
  EXPECT_EQ(StatusField(status, "Seccomp"), "2") << "a system call filter";

  test::Outcome security = container_->Run("systemd-analyze security --no-pager ipxrelay");
  const std::string overall = "Overall exposure level for ipxrelay.service: ";
  auto at = security.output.find(overall);
  ASSERT_NE(at, std::string::npos) << security.output;
  double exposure = std::stod(security.output.substr(at + overall.size()));
  std::cout << "exposure of the running relay: " << exposure << "\n";
  EXPECT_LE(exposure, 2.0) << security.output;
}

// Registration, a broadcast and alerts answered through the relay of the unit; its table
// written to its state directory when it stops, and its stations served again after a
// stop and start and after systemctl restart, without registering again.
TEST_F(RelayService, ServesStationsAndKeepsThemAcrossARestart) {
  test::AlertBothStations(kServer);

  test::BothStations stations(kServer);
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  ASSERT_EQ(AlertEveryone("before").size(), 1u);
  ASSERT_EQ(AlertEveryone("before", "0x8716").size(), 1u);

  const std::string uid = Inside("stat -c %u /proc/$(systemctl show -P MainPID ipxrelay)");
  ASSERT_EQ(Run("systemctl stop ipxrelay"), 0);
  EXPECT_EQ(Inside("readlink /var/lib/ipxrelay"), "private/ipxrelay") << "the dynamic user's state directory";
  EXPECT_EQ(Inside("stat -c '%u %a' /var/lib/private/ipxrelay/stations"), uid + " 600") << "the relay's alone";
  std::istringstream table(Inside("cat /var/lib/ipxrelay/stations"));
  std::string heading;
  std::getline(table, heading);
  EXPECT_THAT(heading, HasSubstr("ipxrelay stations"));
  int stationLines = 0;
  for (std::string line; std::getline(table, line); ++stationLines)
    EXPECT_THAT(line, ::testing::MatchesRegex("127\\.0\\.0\\.1:[0-9]+ 127\\.0\\.0\\.1"));
  EXPECT_GE(stationLines, 2) << "both stations";

  for (const char* how : {"systemctl start ipxrelay", "systemctl restart ipxrelay"}) {
    ASSERT_EQ(Run(how), 0);
    const auto started = std::chrono::steady_clock::now();
    test::Lines answers;
    while (answers.size() < 1 && std::chrono::steady_clock::now() - started < 30s) answers = AlertEveryone(how);
    auto back = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "after " << how << ": answered again in " << back.count() << " ms\n";
    EXPECT_EQ(answers.size(), 1u) << how;
    EXPECT_EQ(AlertEveryone(how, "0x8716").size(), 1u) << how;
  }
  EXPECT_THAT(stations.dos.texts.All(), ::testing::Contains("systemctl restart ipxrelay"));
}

// What Debian's systemd helpers do for the package: an upgrade restarts a running relay, a
// removal stops it, a purge takes away the link that enabled it.
TEST_F(RelayService, UpgradeRestartsRemovalStopsPurgeLeavesNoLink) {
  const std::string link = "/etc/systemd/system/multi-user.target.wants/ipxrelay.service";
  ASSERT_EQ(Run("systemctl enable ipxrelay"), 0);
  EXPECT_EQ(Run("test -L " + link), 0);

  const std::string before = Inside("systemctl show -P MainPID ipxrelay");
  ASSERT_EQ(Run("dpkg -i " + kRelayPackage), 0);
  EXPECT_EQ(Inside("systemctl is-active ipxrelay"), "active");
  EXPECT_NE(Inside("systemctl show -P MainPID ipxrelay"), before) << "restarted by the upgrade";

  ASSERT_EQ(Run("dpkg -r vigilor-relay"), 0);
  EXPECT_EQ(Inside("systemctl is-active ipxrelay"), "inactive");
  ASSERT_EQ(Run("dpkg -P vigilor-relay"), 0);
  EXPECT_NE(container_->Run("test -e " + link + " || test -L " + link).status, 0) << "no link, dangling or not";
}

#ifdef VIGILOR_HAS_VIGNETCL
// The desktop package's user unit for vignetcl, set up as the guide says for a machine
// without a desktop: IPX_SERVER in the user's environment.d, "systemctl --user enable
// --now vignetcl" under the user's own service manager. It answers and writes each alert
// to the journal as the user's unit; with no display no notification can be shown, so the
// answer says not shown, whatever the bus offers (a daemon it cannot start included).
TEST_F(RelayService, TheDesktopClientsUserUnitAsTheGuideSetsItUp) {
  ASSERT_EQ(Run("dpkg -i " + kToolsPackage + " " + kDesktopPackage), 0);
  ASSERT_EQ(Run("id -u alice >/dev/null 2>&1 || useradd --create-home alice"), 0);
  const std::string uid = Inside("id -u alice");
  ASSERT_EQ(Run("mkdir -p ~alice/.config/environment.d && echo IPX_SERVER=" + kServer +
                " >~alice/.config/environment.d/vigilor.conf && chown -R alice: ~alice/.config"),
            0);
  ASSERT_EQ(Run("systemctl start user@" + uid + ".service"), 0);
  const std::string asAlice = "runuser -u alice -- env XDG_RUNTIME_DIR=/run/user/" + uid + " ";
  ASSERT_EQ(Run(asAlice + "systemctl --user enable --now vignetcl"), 0);

  // Its first word on the desktop, once it is listening: whichever the machine's session has.
  const std::string itsLog = "journalctl -q -o cat _SYSTEMD_USER_UNIT=vignetcl.service _UID=" + uid;
  std::string said;
  for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
    said = Inside(itsLog);
    if (said.find("listening on socket 0x8717 through the IPX tunnel server at " + kServer) != std::string::npos &&
        (said.find("not shown") != std::string::npos || said.find("alerts are shown") != std::string::npos))
      break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_THAT(said, HasSubstr("listening on socket 0x8717")) << said;
  EXPECT_THAT(said, Not(HasSubstr("alerts are shown"))) << "no display: nothing can show a notification";

  test::Lines answers;
  EXPECT_EQ(test::Send(kServer, {"--wait", "1", "Virus in café"}, &answers), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], ::testing::EndsWith(" 0x8717 result=0"));
  std::string entry;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       entry.find("VIGNET_TEXT") == std::string::npos && std::chrono::steady_clock::now() < deadline;)
    entry = Inside("journalctl -o export MESSAGE_ID=7ceb9b04e39b43c48e3a91a042e20f33 _UID=" + uid);
  EXPECT_THAT(entry, HasSubstr("\n_SYSTEMD_USER_UNIT=vignetcl.service\n"));
  EXPECT_THAT(entry, HasSubstr("\nVIGNET_TEXT=Virus in café\n"));
  EXPECT_THAT(entry, HasSubstr("\nVIGNET_RESULT=0\n"));
  EXPECT_EQ(Inside(asAlice + "systemctl --user show -P ExecMainStatus,ActiveState vignetcl"), "0\nactive");
}
#endif

}  // namespace
