// The relay's package under a real service manager: this machine's own system booted as a
// container with systemd as its PID 1 (system_container.sh), the relay package built from
// this tree installed in it, and the service started by its hardened unit. The test joins
// the container's network, where the relay listens on the unit's own 0.0.0.0:213, and
// uses it as the alert network does: stations of both interfaces, the DOS client itself
// among them, and vignet-send.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/alert/child_process.h"
#include "tests/alert/network.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kContainerScript = VIGILOR_SOURCE_DIR "/tests/install/system_container.sh";
const std::string kPackages = "/mnt/vigilor-packages";
const std::string kRelayPackage = kPackages + "/vigilor-relay_" VIGILOR_VERSION "_amd64.deb";
const std::string kServer = "127.0.0.1:213";

struct Outcome {
  int status = -1;     // the exit status, or -1 when the command did not exit (or ran out of time)
  std::string output;  // standard output and error, the last newline taken away
};

// A shell command of this machine, ended at its deadline.
Outcome Shell(const std::string& command, int seconds = 60) {
  std::string full = "timeout -s KILL " + std::to_string(seconds) + " sh -c " + test::ShellQuote(command) + " 2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, got);
  int raw = ::pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  if (outcome.output.ends_with('\n')) outcome.output.pop_back();
  return outcome;
}

bool OnPath(const std::string& program) { return Shell("command -v " + program).status == 0; }

// This machine's system booted as a container whose writes go to the test's directory;
// commands run in it through nsenter. Powered off, and its control groups removed, when
// the object goes.
class SystemContainer {
 public:
  explicit SystemContainer(std::vector<std::string> nspawnOptions) {
    std::vector<std::string> command = {"unshare", "--mount", "--propagation", "private", "sh", kContainerScript,
                                        dir_.path(),  "vigilor-test-" + std::to_string(::getpid())};
    command.insert(command.end(), nspawnOptions.begin(), nspawnOptions.end());
    nspawn_ = std::make_unique<test::ChildProcess>(command);
    leader_ = FindSystemd(30s);
    if (leader_ > 0) booted_ = WaitForBoot(120s);
  }
  ~SystemContainer() {
    nspawn_.reset();  // SIGTERM: nspawn halts the container and waits for it
    Shell("sh " + test::ShellQuote(kContainerScript) + " --clean " + test::ShellQuote(dir_.path()));
  }

  // The container's PID 1 as this machine numbers it, or -1 when nspawn ended before it.
  pid_t leader() const { return leader_; }
  bool booted() const { return booted_; }
  std::string console() const { return dir_.Read("console.log"); }

  Outcome Run(const std::string& command, int seconds = 60) const {
    return Shell("nsenter --target " + std::to_string(leader_) +
                     " --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 sh -c " + test::ShellQuote(command),
                 seconds);
  }

  // Joins the calling thread (and what it starts later) to the container's network.
  bool JoinNetwork() const {
    int fd = ::open(("/proc/" + std::to_string(leader_) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    bool joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
    return joined;
  }

 private:
  // nspawn's child that has become systemd.
  pid_t FindSystemd(std::chrono::seconds within) const {
    const std::string pid = std::to_string(nspawn_->pid());
    for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
      if (::kill(nspawn_->pid(), 0) != 0 || test::TempDir::ReadFile("/proc/" + pid + "/stat").empty()) break;
      std::istringstream children(test::TempDir::ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
      for (pid_t child; children >> child;)
        if (test::TempDir::ReadFile("/proc/" + std::to_string(child) + "/comm") == "systemd\n") return child;
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }
  // Until the system says it has started, however that went.
  bool WaitForBoot(std::chrono::seconds within) const {
    for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
      Outcome state = Run("systemctl is-system-running --wait", 30);
      if (state.output == "running" || state.output == "degraded") return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  test::TempDir dir_;
  std::unique_ptr<test::ChildProcess> nspawn_;
  pid_t leader_ = -1;
  bool booted_ = false;
};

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
    if (::geteuid() != 0) {
      unavailable_ = "a system container needs root";
      return;
    }
    if (!OnPath("systemd-nspawn") || !OnPath("unshare") || !OnPath("nsenter")) {
      unavailable_ = "no systemd-nspawn (systemd-container), unshare or nsenter on this machine";
      return;
    }
    packages_ = new test::TempDir;
    built_ = Shell("cd " + test::ShellQuote(VIGILOR_BINARY_DIR) + " && cpack -G DEB -D CPACK_COMPONENTS_ALL=relay -B " +
                       test::ShellQuote(packages_->path()),
                   300)
                 .status == 0;
    container_ = new SystemContainer({"--private-network", "--bind-ro=" + packages_->path() + ":" + kPackages});
    if (container_->leader() < 0)
      unavailable_ = "this machine cannot run a system container; systemd-nspawn said:\n" + container_->console();
    else if (container_->booted())
      joined_ = container_->JoinNetwork();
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
    ASSERT_TRUE(built_) << "cpack failed";
    ASSERT_TRUE(container_->booted()) << "the container did not start:\n" << container_->console();
    ASSERT_TRUE(joined_) << "cannot join the container's network";
    if (container_->Run("dpkg-query -W -f '${Status}' vigilor-relay").output != "install ok installed") {
      ASSERT_EQ(Run("dpkg -i " + kRelayPackage), 0);
    }
    ASSERT_EQ(Run("systemctl start ipxrelay"), 0);
    ASSERT_TRUE(test::ServerAnswers(kServer, 10s)) << Inside("journalctl -u ipxrelay --no-pager");
  }

  static int Run(const std::string& command) {
    Outcome outcome = container_->Run(command);
    if (outcome.status != 0) std::cerr << command << ": " << outcome.output << "\n";
    return outcome.status;
  }
  static std::string Inside(const std::string& command) { return container_->Run(command).output; }

  static std::string unavailable_;
  static bool built_, joined_;
  static test::TempDir* packages_;
  static SystemContainer* container_;
};

std::string RelayService::unavailable_;
bool RelayService::built_ = false;
bool RelayService::joined_ = false;
test::TempDir* RelayService::packages_ = nullptr;
SystemContainer* RelayService::container_ = nullptr;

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

  Outcome security = container_->Run("systemd-analyze security --no-pager ipxrelay");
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

}  // namespace
