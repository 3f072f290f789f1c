// The kit as a site installs it: `cmake --install` into a temporary root, then each
// installed program started from another directory, finding its own files.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/alert/child_process.h"
#include "tests/install/service_unit.h"
#include "tests/support/build_passwords.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One installed kit for all the tests of this file.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new test::TempDir;
    std::string command = "DESTDIR=" + test::ShellQuote(root_->path()) + " cmake --install " +
                          test::ShellQuote(VIGILOR_BINARY_DIR) + " --prefix /usr >/dev/null";
    installed_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

  static std::string Usr(const std::string& path) { return root_->path() + "/usr/" + path; }
  static std::string Command(const std::string& name) { return Usr("bin/" + name); }

  // systemd-analyze (the set-up installs it) verifies the installed unit and its drop-ins
  // in the installed tree, the system's own targets beside them.
  static void ExpectSystemdAcceptsTheUnit() {
    ASSERT_TRUE(test::Shell("command -v systemd-analyze >/dev/null 2>&1"))
        << "systemd-analyze is not installed (scripts/setup-deps installs it): the unit is not verified";
    ASSERT_TRUE(test::Shell("cp -n /lib/systemd/system/*.target " + test::ShellQuote(Usr("lib/systemd/system/"))));
    EXPECT_EQ(test::Output("systemd-analyze verify --man=no --root=" + test::ShellQuote(root_->path()) +
                           " ipxrelay.service 2>&1; echo \"status $?\""),
              "status 0");
  }

  // Runs an installed command in a directory of its own; output and status.
  test::ProgramResult Run(const std::string& commandLine, const std::string& input = "") {
    test::TempDir io;
    std::string in = io.Write("stdin", input);
    std::string command = "cd " + test::ShellQuote(elsewhere_.path()) + " && " + commandLine + " <" +
                          test::ShellQuote(in) + " >" + test::ShellQuote(io.Path("out")) + " 2>" +
                          test::ShellQuote(io.Path("err"));
    int raw = std::system(command.c_str());
    test::ProgramResult result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = io.Read("out");
    result.err = io.Read("err");
    return result;
  }

  static test::TempDir* root_;
  static bool installed_;
  test::TempDir elsewhere_;  // the current directory is never the program's
};

test::TempDir* Installed::root_ = nullptr;
bool Installed::installed_ = false;

TEST_F(Installed, EveryCommandIsALinkToItsProgramBesideItsFiles) {
  struct Program {
    std::string command, name;
    std::vector<std::string> files;  // what it needs beside itself
  };
  std::vector<Program> programs = {
      {"vigprof", "vigprof", {}},
      {"ipxrelay", "ipxrelay", {}},
      {"vignet-send", "vignet-send", {}},
      {"guardd", "guardd", {"VIGDOS10.HLP", "admingd.lst", "adminfo.lst", "palette.vgd"}},
      {"guardw", "guardw", {"guardw.hlp", "prodvw.msg", "mscope.xpm"}},
      {"guard2", "admin", {"adminhlp.hlp", "admintut.hlp", "producta.msg", "admin.xpm"}},
      {"vignetcd", "vignetcd", {}},
      {"vignetcw", "vignetcw", {"vignetcw.xpm"}},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.command);
    fs::path command = Command(program.command);
    ASSERT_TRUE(fs::is_symlink(command));
    EXPECT_EQ(fs::read_symlink(command), fs::path("../lib/vigilor") / program.name);
    EXPECT_EQ(fs::canonical(command), fs::canonical(Usr("lib/vigilor/" + program.name)));
    for (const std::string& file : program.files) EXPECT_TRUE(fs::is_regular_file(Usr("lib/vigilor/" + file))) << file;
    EXPECT_TRUE(fs::is_regular_file(Usr("share/man/man1/" + program.command + ".1.gz")));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(Command("admin")))) << "admin is another utility's name";
  EXPECT_FALSE(fs::exists(Usr("lib/vigilor/password.dat"))) << "password.dat is the site's own";
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
  for (const auto& entry : fs::directory_iterator(Usr("share/man/man1"))) {
    SCOPED_TRACE(entry.path().filename().string());
    test::ProgramResult page =
        Run("MANWIDTH=80 man --warnings -E UTF-8 -l " + test::ShellQuote(entry.path().string()));
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.err, "");
    EXPECT_THAT(page.out, HasSubstr("NAME"));
  }
}

// The relay started as its service starts it, by the unit's command line and environment,
// with the address a site gives it by "systemctl edit ipxrelay" (here the loopback and a
// port the system picks); an alert from vignet-send through it to the Windows client, the
// client's answer back, and the relay stopped as the service is stopped.
TEST_F(Installed, ServiceUnitStartsTheInstalledRelayThatCarriesAnAlert) {
  const std::string unit = Usr("lib/systemd/system/ipxrelay.service");
  const fs::path dropIns = root_->path() + "/etc/systemd/system/ipxrelay.service.d";
  fs::create_directories(dropIns);
  std::ofstream(dropIns / "address.conf") << "[Service]\nEnvironment=\"IPXRELAY_OPTIONS=--listen 127.0.0.1 --port 0\"\n";
  ExpectSystemdAcceptsTheUnit();

  test::ServiceStart service = test::ReadService({unit, (dropIns / "address.conf").string()});
  ASSERT_FALSE(service.command.empty());
  ASSERT_EQ(service.command[0], "/usr/bin/ipxrelay");
  std::vector<std::string> argv = {"/usr/bin/env", "-i"};  // the service's environment and nothing else
  argv.insert(argv.end(), service.environment.begin(), service.environment.end());
  argv.push_back(root_->path() + service.command[0]);
  argv.insert(argv.end(), service.command.begin() + 1, service.command.end());
  test::ChildProcess relay(argv);
  std::string server;
  while (auto line = relay.ReadLine(std::chrono::seconds(5)))
    if (line->starts_with("ipxrelay: listening on ")) {
      server = line->substr(23);
      break;
    }
  ASSERT_THAT(server, StartsWith("127.0.0.1:")) << "the relay did not start";

  std::unique_ptr<test::Child> display;
  std::string name = test::StartDisplay(display);
  ASSERT_FALSE(name.empty()) << "Xvfb did not start";
  test::TempDir runtime;
  test::Child client({Command("vignetcw")},
                     {"DISPLAY=" + name, "IPX_SERVER=" + server, "XDG_RUNTIME_DIR=" + runtime.path()});
  ASSERT_TRUE(client.Started());
  std::vector<std::string> answers;
  int status = 1;  // no answer: the client has not joined yet
  for (int attempt = 0; attempt < 20 && status == 1; ++attempt) {
    test::ChildProcess send({Command("vignet-send"), "--server", server, "--socket", "0x8716", "--to", "all",
                             "--wait", "1", "Virus found on F:\\REPORT.DOC"});
    status = send.Finish(&answers);
  }
  ASSERT_EQ(status, 0) << "no answer from the client";
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], EndsWith(" 0x8716 result=1"));
  EXPECT_FALSE(test::FindWindow(name, "VIGNET CLIENT").empty()) << "the client showed no alert";

  ASSERT_EQ(::kill(relay.pid(), SIGTERM), 0);
  std::vector<std::string> rest;
  EXPECT_EQ(relay.Finish(&rest, std::chrono::seconds(10)), 0) << "the relay ends as a stopped service";
}

// What the relay's service may do beyond relaying, as systemd rates it from 0 (nothing)
// to 10: at most 2.
TEST_F(Installed, TheRelaysServiceIsExposedLittle) {
  std::string unit = test::ShellQuote(Usr("lib/systemd/system/ipxrelay.service"));
  std::string report = test::Output("systemd-analyze security --offline=true --threshold=20 " + unit +
                                    " 2>&1; echo \"status $?\"");
  EXPECT_THAT(report, EndsWith("status 0")) << report;
  EXPECT_THAT(report, ContainsRegex("Overall exposure level for ipxrelay.service: (0|1|2\\.0)[.0-9]* "));
}

// The kernel setting that lets the unprivileged relay have the receive buffer it asks for
// comes with it.
TEST_F(Installed, TheRelaysKernelSettingComesWithIt) {
  std::ifstream setting(Usr("lib/sysctl.d/60-vigilor-ipxrelay.conf"));
  std::string text((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("\nnet.core.rmem_max = 16777216\n"));
}

// systemd splits an Environment= line into assignments at blanks outside double quotes, so
// the relay's options reach it whole only when their assignment is quoted.
TEST_F(Installed, ServiceUnitGivesTheRelayAllItsOptions) {
  test::ServiceStart service = test::ReadService({Usr("lib/systemd/system/ipxrelay.service")});
  EXPECT_EQ(service.environment, std::vector<std::string>{"IPXRELAY_OPTIONS=--listen 0.0.0.0 --port 213"});
  EXPECT_THAT(service.command, ElementsAre("/usr/bin/ipxrelay", "--listen", "0.0.0.0", "--port", "213"));
}

// vigprof keeps password.dat in its own directory, the installed kit's, wherever it runs.
TEST_F(Installed, VigprofSetsThePasswordBesideItselfAndChecksAProfile) {
  std::string vigprof = test::ShellQuote(Command("vigprof"));
  test::ProgramResult passwd = Run(vigprof + " passwd", test::kMasterOldPassword + "\nFIRST1\nFIRST1\n");
  ASSERT_EQ(passwd.status, 0) << passwd.out << passwd.err;
  EXPECT_TRUE(fs::is_regular_file(Usr("lib/vigilor/password.dat")));

  test::ProgramResult write = Run(vigprof + " write --as guardd --master p.prf", "FIRST1\n");
  ASSERT_EQ(write.status, 0) << write.out << write.err;
  test::ProgramResult check = Run(vigprof + " check p.prf");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "p.prf: valid\n");
  fs::remove(Usr("lib/vigilor/password.dat"));
}

TEST_F(Installed, ProgramsThatTakeArgumentsSayWhatTheyAre) {
  for (const std::string name : {"vigprof", "ipxrelay", "vignet-send", "guardd"}) {
    SCOPED_TRACE(name);
    test::ProgramResult version = Run(test::ShellQuote(Command(name)) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + " (Vigilor administration kit) " VIGILOR_VERSION "\n");
    test::ProgramResult help = Run(test::ShellQuote(Command(name)) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: " + name));
  }
}

// guardd in a real terminal: its main screen, then the administrator's guide read from
// beside the installed program, then F3.
TEST_F(Installed, GuarddShowsItsMainScreenAndItsGuide) {
  test::TempDir tmux;
  std::string socket = tmux.Path("socket");
  std::string t = "tmux -S " + test::ShellQuote(socket) + " ";
  std::string script = tmux.Write("run.sh", "cd " + test::ShellQuote(elsewhere_.path()) + "; " +
                                                test::ShellQuote(Command("guardd")) + "; echo $? > " +
                                                test::ShellQuote(tmux.Path("status")) + "; sleep 30\n");
  ASSERT_TRUE(test::Shell(t + "new-session -d -s install -x 80 -y 25 'sh " + script + "'"));
  auto waitFor = [&](const std::string& text) {
    return test::WaitUntil(
        [&] { return test::Output(t + "capture-pane -p -t install").find(text) != std::string::npos; },
        std::chrono::seconds(20));
  };
  EXPECT_TRUE(waitFor("F10=Menu"));
  EXPECT_TRUE(waitFor("Vigilor/DOS Administrator"));
  test::Shell(t + "send-keys -t install F10 Right Right Down Down Enter");
  EXPECT_TRUE(waitFor("F4=Find")) << test::Output(t + "capture-pane -p -t install");
  EXPECT_TRUE(waitFor("What a profile is")) << test::Output(t + "capture-pane -p -t install");
  test::Shell(t + "send-keys -t install F3");
  EXPECT_EQ(tmux.WaitForContent("status"), "0\n");
  test::Shell(t + "kill-server");
}

// Each window program under a real display: its main window, then its help read from
// beside the installed program.
TEST_F(Installed, WindowProgramsShowTheirMainWindowAndTheirHelp) {
  struct WindowProgram {
    std::string name, mainTitle, helpTitle;
  };
  for (const WindowProgram& program : {WindowProgram{"guardw", "Vigilor Administrator", ".*Help"},
                                       WindowProgram{"guard2", "Vigilor/2 Administrator", "Vigilor/2 Administrator help"}}) {
    SCOPED_TRACE(program.name);
    std::unique_ptr<test::Child> server;
    std::string display = test::StartDisplay(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    test::TempDir runtime;
    test::Child child({"sh", "-c", "cd " + test::ShellQuote(elsewhere_.path()) + " && exec " +
                                       test::ShellQuote(Command(program.name))},
                      {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime.path()});
    ASSERT_TRUE(child.Started());
    std::string main = test::FindWindow(display, program.mainTitle);
    ASSERT_FALSE(main.empty()) << "no main window";
    ASSERT_TRUE(test::Shell("DISPLAY=" + display + " xdotool windowfocus --sync " + main + " key F1"));
    EXPECT_FALSE(test::FindWindow(display, program.helpTitle).empty()) << "F1 opened no help window";
  }
}

}  // namespace
