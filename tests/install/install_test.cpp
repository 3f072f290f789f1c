// The kit as a site installs it: `cmake --install` into a temporary root, then each
// installed program started from another directory, finding its own files.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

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
    std::string name;
    std::vector<std::string> files;  // what it needs beside itself
  };
  std::vector<Program> programs = {
      {"vigprof", {}},
      {"ipxrelay", {}},
      {"vignet-send", {}},
      {"guardd", {"VIGDOS10.HLP", "admingd.lst", "adminfo.lst", "palette.vgd"}},
      {"guardw", {"guardw.hlp", "prodvw.msg", "mscope.xpm"}},
      {"admin", {"adminhlp.hlp", "admintut.hlp", "producta.msg", "admin.xpm"}},
      {"vignetcd", {}},
      {"vignetcw", {"vignetcw.xpm"}},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    fs::path command = Command(program.name);
    ASSERT_TRUE(fs::is_symlink(command));
    EXPECT_EQ(fs::read_symlink(command), fs::path("../lib/vigilor") / program.name);
    EXPECT_EQ(fs::canonical(command), fs::canonical(Usr("lib/vigilor/" + program.name)));
    for (const std::string& file : program.files) EXPECT_TRUE(fs::is_regular_file(Usr("lib/vigilor/" + file))) << file;
    EXPECT_TRUE(fs::is_regular_file(Usr("share/man/man1/" + program.name + ".1.gz")));
  }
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

TEST_F(Installed, ServiceUnitStartsTheInstalledRelay) {
  std::ifstream unit(Usr("lib/systemd/system/ipxrelay.service"));
  std::string text((std::istreambuf_iterator<char>(unit)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("ExecStart=/usr/bin/ipxrelay "));
  EXPECT_THAT(text, HasSubstr("DynamicUser=yes"));
  EXPECT_THAT(text, HasSubstr("CapabilityBoundingSet=CAP_NET_BIND_SERVICE"));
}

// systemd splits an Environment= line into assignments at blanks outside double quotes, so
// the relay's options reach it whole only when their assignment is quoted.
TEST_F(Installed, ServiceUnitGivesTheRelayAllItsOptions) {
  std::ifstream unit(Usr("lib/systemd/system/ipxrelay.service"));
  std::string line, environment;
  while (std::getline(unit, line))
    if (line.rfind("Environment=", 0) == 0) environment = line.substr(12);
  ASSERT_NE(environment, "");
  std::vector<std::string> assignments(1);
  bool quoted = false;
  for (char c : environment) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (!assignments.back().empty()) assignments.emplace_back();
    } else {
      assignments.back() += c;
    }
  }
  if (assignments.back().empty()) assignments.pop_back();
  EXPECT_EQ(assignments, std::vector<std::string>{"IPXRELAY_OPTIONS=--listen 0.0.0.0 --port 213"});
}

// vigprof keeps password.dat in its own directory, the installed kit's, wherever it runs.
TEST_F(Installed, VigprofSetsThePasswordBesideItselfAndChecksAProfile) {
  std::string vigprof = test::ShellQuote(Command("vigprof"));
  test::ProgramResult passwd = Run(vigprof + " passwd", "ZUDEL\nFIRST1\nFIRST1\n");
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
    for (int i = 0; i < 250; ++i) {
      if (test::Output(t + "capture-pane -p -t install").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  EXPECT_TRUE(waitFor("F10=Menu"));
  EXPECT_TRUE(waitFor("Vigilor/DOS Administrator"));
  test::Shell(t + "send-keys -t install F10 Right Right Down Down Enter");
  EXPECT_TRUE(waitFor("F4=Find")) << test::Output(t + "capture-pane -p -t install");
  EXPECT_TRUE(waitFor("What a profile is")) << test::Output(t + "capture-pane -p -t install");
  test::Shell(t + "send-keys -t install F3");
  for (int i = 0; i < 250 && !fs::exists(tmux.Path("status")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tmux.Read("status"), "0\n");
  test::Shell(t + "kill-server");
}

// Each window program under a real display: its main window, then its help read from
// beside the installed program.
TEST_F(Installed, WindowProgramsShowTheirMainWindowAndTheirHelp) {
  struct WindowProgram {
    std::string name, mainTitle, helpTitle;
  };
  for (const WindowProgram& program : {WindowProgram{"guardw", "Vigilor Administrator", ".*Help"},
                                       WindowProgram{"admin", "Vigilor/2 Administrator", "Vigilor/2 Administrator help"}}) {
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
