// GUARDD in a real terminal: tmux at 80 by 25 (and 120 by 40), driven by keys and read
// back, with vigprof checking what it saved. The program runs from a copy of its
// directory under a short path, so its password.dat is the test's own and the browse
// window's title fits its frame wherever the tree was built.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/build_passwords.h"
#include "tests/support/child_process.h"
#include "tests/support/made_locale.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using test::CommandOutput;

// How long a screen, a file or a mode the program sets is waited for; and how often it is looked at.
constexpr std::chrono::seconds kScreenDeadline{10};
constexpr std::chrono::milliseconds kPoll{50};

class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    session_ = "guardd-real-" + std::to_string(::getpid());
    socket_ = dir_.Path("tmux.sock");
  }
  void TearDown() override {
    if (!session_.empty()) KillServer();
  }
  // The server may have ended with its session already.
  void KillServer() const {
    [[maybe_unused]] int status = std::system((Tmux() + " kill-server 2>/dev/null").c_str());
  }
  std::string Tmux() const { return "tmux -S '" + socket_ + "'"; }

  // Starts the program from a script that notes its process number, its exit code and
  // the terminal's modes before and after it, then waits.
  // `environment` goes before the program (such as "env -i PATH=/usr/bin:/bin TERM=vt100").
  void Start(const std::string& arguments = "", int width = 80, int height = 25,
             const std::string& environment = "") {
    std::string copy = "mkdir -p '" + ProgramDir() + "' && cd '" + std::string(VIGILOR_PROGRAM_DIR) +
                       "' && cp guardd vigprof VIGDOS*.HLP admingd.lst adminfo.lst palette.vgd '" + ProgramDir() + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    std::string program = ProgramDir() + "/guardd";
    std::string script = dir_.Write("run.sh", "cd '" + dir_.path() + "'\n"
                                    "stty -a > before.txt\n" +
                                    ForegroundJob(environment, program, arguments) +
                                    "echo $? > exit.txt\n"
                                    "stty -a > after.txt\n"
                                    "sleep 60\n");
    std::string command = Tmux() + " new-session -d -s " + session_ + " -x " + std::to_string(width) +
                          " -y " + std::to_string(height) + " 'sh " + script + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();
  }
  // The program as a shell with job control runs it: in a process group of its own that
  // owns the terminal, so that it can be stopped (a process group without a parent in
  // another group of its session ignores the stop signals); its number goes to pid.txt.
  static std::string ForegroundJob(const std::string& environment, const std::string& program,
                                   const std::string& arguments) {
    return "perl -e 'use POSIX; setpgid(0, 0); $SIG{TTOU} = \"IGNORE\"; tcsetpgrp(0, getpgrp()); "
           "$SIG{TTOU} = \"DEFAULT\"; open(F, \">pid.txt\"); print F \"$$\"; close F; exec @ARGV' " +
           environment + " '" + program + "' " + arguments + "\n";
  }
  void Keys(const std::string& keys) {
    EXPECT_EQ(std::system((Tmux() + " send-keys -t " + session_ + " " + keys).c_str()), 0) << keys;
  }
  // Types the text as it is, key by key.
  void Type(const std::string& text) {
    EXPECT_EQ(std::system((Tmux() + " send-keys -t " + session_ + " -l '" + text + "'").c_str()), 0) << text;
  }
  // Types a password into the Password dialog just opened. The program's dialogs drop the
  // keys that come before they take input (as each opens), so the password is typed again
  // while the dialog's line shows no star.
  void TypePassword(const std::string& password) {
    auto starred = [&] {
      std::istringstream screen(Screen());
      for (std::string line; std::getline(screen, line);)
        if (line.find("Password:") != std::string::npos) return line.find('*') != std::string::npos;
      return false;
    };
    for (auto until = std::chrono::steady_clock::now() + kScreenDeadline;
         !starred() && std::chrono::steady_clock::now() < until;) {
      Type(password);
      test::WaitUntil(starred, std::chrono::seconds(3), kPoll);
    }
  }
  std::string ProgramDir() const { return dir_.Path("prog"); }
  // vigprof from the program directory, run in the test's directory.
  std::string Vigprof(const std::string& arguments, const std::string& input = "") {
    return CommandOutput("cd '" + dir_.path() + "' && printf '" + input + "' | '" + ProgramDir() + "/vigprof' " +
                  arguments + " 2>&1");
  }
  std::string Screen() { return CommandOutput(Tmux() + " capture-pane -p -t " + session_); }
  bool WaitFor(const std::string& text) {
    return test::WaitUntil([&] { return Screen().find(text) != std::string::npos; }, kScreenDeadline, kPoll);
  }
  bool WaitForGone(const std::string& text) {
    return test::WaitUntil([&] { return Screen().find(text) == std::string::npos; }, kScreenDeadline, kPoll);
  }
  bool WaitForFile(const std::string& name) {
    return test::WaitUntil([&] { return dir_.Has(name) && !dir_.Read(name).empty(); }, kScreenDeadline, kPoll);
  }
  std::string AlternateScreen() {
    return CommandOutput(Tmux() + " display -p -t " + session_ + " '#{alternate_on}'");
  }
  // The pane's mouse modes: any-event, button-event and SGR reporting, and the alternate screen.
  std::string TerminalModes() {
    return CommandOutput(Tmux() + " display -p -t " + session_ +
                  " '#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}#{alternate_on}'");
  }
  bool WaitForModes(const std::string& modes) {
    return test::WaitUntil([&] { return TerminalModes() == modes + "\n"; }, kScreenDeadline, kPoll);
  }
  std::string Row(int y) {
    std::string all = Screen();
    std::size_t start = 0;
    for (int i = 0; i < y && start != std::string::npos; ++i) start = all.find('\n', start) + 1;
    return all.substr(start, all.find('\n', start) - start);
  }

  test::TempDir dir_;
  std::string session_, socket_;
};

TEST_F(RealTerminal, MainScreenKeysHelpGuideSearchAndExit) {
  Start();
  std::string main = Screen();
  EXPECT_THAT(main, HasSubstr("                           Vigilor/DOS Administrator"));
  EXPECT_THAT(main, HasSubstr("  File  Password  Help"));
  EXPECT_THAT(main, HasSubstr("░░░░░░░░░░"));
  EXPECT_EQ(AlternateScreen(), "1\n");

  Keys("F2");
  ASSERT_TRUE(WaitFor("The available hot keys are:")) << Screen();
  EXPECT_THAT(Screen(), HasSubstr("Alt+P = Password menu pull-down"));
  Keys("Enter");
  // Keys typed while a box is closing are dropped with it: the next waits for it to go.
  ASSERT_TRUE(WaitForGone("The available hot keys are:")) << Screen();

  Keys("F10 Right Right Down");  // Help menu, first item highlighted
  ASSERT_TRUE(WaitFor("Administrator's guide")) << Screen();
  Keys("Down Enter");
  ASSERT_TRUE(WaitFor("admingd.lst *** ")) << Screen();
  EXPECT_THAT(Screen(), HasSubstr("F4=Find  F5=Next  Esc=Return"));

  Keys("F4");
  ASSERT_TRUE(WaitFor("Specify search string")) << Screen();
  Keys("password Enter");
  ASSERT_TRUE(WaitFor("F4=Find")) << Screen();
  std::string found = Screen();
  EXPECT_THAT(found, Not(HasSubstr("Specify search string")));
  EXPECT_THAT(found, HasSubstr("assword"));
  // F5 and then F2: once the browse window's keys help is up, F5 has been handled (a
  // "String not found." box in between would have taken F2).
  Keys("F5 F2");
  ASSERT_TRUE(WaitFor("Use the Esc key or the close icon")) << Screen();
  EXPECT_THAT(Screen(), Not(HasSubstr("String not found.")));
  Keys("Enter");
  // A key typed while the help box is still up would be the box's: F4 waits for it to go.
  ASSERT_TRUE(WaitForGone("Use the Esc key or the close icon")) << Screen();
  Keys("F4 C-u");
  ASSERT_TRUE(WaitFor("Specify search string")) << Screen();
  Keys("'no such text anywhere' Enter");
  ASSERT_TRUE(WaitFor("String not found.")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitForGone("String not found.")) << Screen();

  Keys("F3");
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  EXPECT_EQ(AlternateScreen(), "0\n");
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));  // the terminal's modes are as they were
}

TEST_F(RealTerminal, TerminalIsRestoredAfterASignal) {
  Start();
  Keys("F2");
  ASSERT_TRUE(WaitFor("The available hot keys are:"));
  ASSERT_TRUE(WaitForFile("pid.txt"));
  std::string pid = dir_.Read("pid.txt");
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "143\n");
  EXPECT_EQ(AlternateScreen(), "0\n");
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));
}

// Without a UTF-8 locale (a fresh machine, cron, env -i) the frames, the desktop pattern
// and the marks come in the terminal's own line drawing set, not as blanks.
TEST_F(RealTerminal, LineDrawingWithoutAUtf8Locale) {
  Start("", 80, 25, "env -i PATH=/usr/bin:/bin TERM=screen");
  EXPECT_THAT(Row(3), Not(HasSubstr(" ")));  // the desktop pattern
  Keys("M-f");
  ASSERT_TRUE(WaitFor("Shell to DOS")) << Screen();
  std::string frame = Row(2);
  // tmux shows a line drawing cell by its letter in that set, or as Unicode
  EXPECT_TRUE(frame.find("lqqqq") != std::string::npos || frame.find("┌────") != std::string::npos) << frame;
  Keys("Escape F3");
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
}

// Without TERM, or with one the system does not know, the program draws with the plain
// vt100 description instead of ending with the terminal library's "Error opening terminal".
TEST_F(RealTerminal, DrawsWithoutAKnownTerminal) {
  for (const char* environment : {"env -i", "env -i TERM=no-such-terminal"}) {
    KillServer();
    std::filesystem::remove(dir_.Path("exit.txt"));
    Start("", 80, 25, environment);
    EXPECT_THAT(Screen(), HasSubstr("Vigilor/DOS Administrator")) << environment;
    EXPECT_THAT(Row(24), HasSubstr("F3=Exit")) << environment;
    Keys("F3");
    ASSERT_TRUE(WaitForFile("exit.txt")) << environment;
    EXPECT_EQ(dir_.Read("exit.txt"), "0\n") << environment;
  }
}

// A terminal that cannot move the cursor (dumb, a printing terminal) gets one line and
// status 1, never a screen drawn as one long line; the terminal's modes are left alone.
TEST_F(RealTerminal, RefusesATerminalWithoutCursorMotion) {
  std::string script = dir_.Write("dumb.sh", "cd '" + dir_.path() + "'\n"
                                  "stty -a > before.txt\n"
                                  "env TERM=dumb '" + std::string(VIGILOR_PROGRAM_DIR) + "/guardd' 2> err.txt\n"
                                  "echo $? > exit.txt\n"
                                  "stty -a > after.txt\n"
                                  "sleep 60\n");
  ASSERT_EQ(std::system((Tmux() + " new-session -d -s " + session_ + " -x 80 -y 25 'sh " + script + "'").c_str()), 0);
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "1\n");
  EXPECT_EQ(dir_.Read("err.txt"), "guardd: the terminal (TERM=dumb) cannot move the cursor, which a full screen needs\n");
  EXPECT_THAT(Screen(), Not(HasSubstr("F10=Menu")));
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));
}

// In a Latin-1 terminal, keys come in Latin-1: a name pasted in one write (tmux sends the
// bytes of send-keys -H at once) is taken whole and names the Latin-1 file on disk, and the
// screen shows the letters that Latin-1 holds in Latin-1.
TEST_F(RealTerminal, ALatin1TerminalTakesPastedNamesAndShowsItsLetters) {
  test::MadeLocale latin1("de_DE", "ISO-8859-1");
  if (!latin1.Made()) GTEST_SKIP() << "localedef cannot make " << latin1.Name();
  const std::string raw = dir_.Path("raw.txt");
  Start("", 80, 25, latin1.Env());
  ASSERT_EQ(std::system((Tmux() + " pipe-pane -o -t " + session_ + " 'cat >> " + raw + "'").c_str()), 0);
  EXPECT_THAT(Vigprof("passwd --dir prog", test::Lower(test::kMasterOldPassword) + "\\nSecret\\nSecret\\n"),
              HasSubstr("New password was saved"));
  Keys("M-f");
  ASSERT_TRUE(WaitFor("Shell to DOS")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor(" Open file ")) << Screen();
  Keys("Tab Tab Tab");
  Keys("-H 47 72 f6 df 65 2e 70 72 66");  // Größe.prf
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Master profile")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Default settings")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor(" Password ")) << Screen();
  TypePassword("Secret");
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Current settings saved.")) << Screen();
  Keys("Enter");
  EXPECT_TRUE(dir_.Has("Gr\xF6\xDF" "e.prf"));
  EXPECT_THAT(dir_.Read("raw.txt"), HasSubstr("Gr\xF6\xDF" "e.prf"));
  EXPECT_THAT(dir_.Read("raw.txt"), Not(HasSubstr("\xC3")));
}

// Terminals without an alternate screen: the strings of the terminal's description go
// through the terminal library (no padding marker such as "$<2>" reaches the screen), and
// the program's screen is cleared at exit.
class RealPlainTerminal : public RealTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealPlainTerminal, ScreenClearedAtExitWithoutPaddingMarkers) {
  Start("", 80, 25, std::string("env TERM=") + GetParam());
  Keys("F3");
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  std::string after = Screen();
  EXPECT_THAT(after, Not(HasSubstr("Vigilor/DOS Administrator"))) << after;
  EXPECT_THAT(after, Not(HasSubstr("$<"))) << after;
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealPlainTerminal, ::testing::Values("vt100", "linux"));

// Stopped by kill -TSTP, the program hands the terminal back with mouse reporting off and
// the main screen shown; continued, it takes the terminal again and goes on.
TEST_F(RealTerminal, SuspendedProgramLeavesMouseReportingOff) {
  Start();
  ASSERT_TRUE(WaitForFile("pid.txt"));
  ASSERT_TRUE(WaitForModes("1111")) << TerminalModes();
  std::string pid = dir_.Read("pid.txt");
  ASSERT_EQ(std::system(("kill -TSTP " + pid).c_str()), 0);
  EXPECT_TRUE(WaitForModes("0000")) << TerminalModes();
  ASSERT_EQ(std::system(("kill -CONT " + pid).c_str()), 0);
  EXPECT_TRUE(WaitForModes("1111")) << TerminalModes();
  ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();
  Keys("F3");
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));
}

// On a pseudo-terminal that answers the keyboard query only once the first screen is out,
// the first screen comes without waiting for the answer, and the answer still switches the
// kitty keyboard protocol on.
TEST(RealPseudoTerminal, FirstScreenDoesNotWaitForTheKeyboardAnswer) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardd";
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  auto readUntil = [&](const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + kScreenDeadline;
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd in{terminal, POLLIN, 0};
      if (::poll(&in, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen.find(text) != std::string::npos;
  };
  constexpr char kKittyOn[] = "\x1b[>27u";
  EXPECT_TRUE(readUntil("=Menu"));  // the status line: the first screen is out
  EXPECT_EQ(seen.find(kKittyOn), std::string::npos);
  const char answer[] = "\x1b[?0u\x1b[?62;22c";
  ASSERT_EQ(::write(terminal, answer, sizeof answer - 1), static_cast<ssize_t>(sizeof answer - 1));
  EXPECT_TRUE(readUntil(kKittyOn));
  const char f3[] = "\x1bOR";
  ASSERT_EQ(::write(terminal, f3, sizeof f3 - 1), static_cast<ssize_t>(sizeof f3 - 1));
  readUntil("\x1b[<u");  // the protocol off again on the way out
  std::optional<int> status = test::WaitWithDeadline(child, kScreenDeadline);
  ::close(terminal);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(seen.find("\x1b[<u"), std::string::npos);
}

// The administrator's whole job at two terminal sizes: a password, a new master profile
// with two settings changed and saved, checked by vigprof; opened again, one more change
// saved; profiles that the other administrators' rules wrote, opened here; and the
// challenge of a determination, the same as vigprof's.
class RealProfiles : public RealTerminal, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void OpenFile(const std::string& name) {
    Keys("M-f");
    ASSERT_TRUE(WaitFor("Shell to DOS")) << Screen();
    Keys("Enter");
    ASSERT_TRUE(WaitFor(" Open file ")) << Screen();
    Keys("Tab Tab Tab");
    Type(name);
    Keys("Enter");
  }
  void SavePassword(const std::string& password) {
    Keys("Enter");  // Save settings, the default button
    ASSERT_TRUE(WaitFor(" Password ")) << Screen();
    TypePassword(password);
    Keys("Enter");
    ASSERT_TRUE(WaitFor("Current settings saved.")) << Screen();
    Keys("Enter");
    ASSERT_TRUE(WaitFor("Default settings")) << Screen();
  }
  // A setting's line of vigprof's show.
  std::string Shown(const std::string& as, const std::string& file, const std::string& key) {
    std::string all = Vigprof("show --as " + as + " " + file);
    auto at = all.find(key + "=");
    return at == std::string::npos ? all : all.substr(at, all.find('\n', at) - at);
  }
};

TEST_P(RealProfiles, PasswordNewProfileSavedCheckedReopenedAndTheOthersProfiles) {
  auto [width, height] = GetParam();
  Start("", width, height);

  Keys("M-p");
  ASSERT_TRUE(WaitFor("Determine...")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor(" New password ")) << Screen();
  Type(test::Lower(test::kMasterOldPassword));
  Keys("Tab");
  Type("Secret");
  Keys("Tab");
  Type("secret");
  Keys("Enter");
  ASSERT_TRUE(WaitFor("New password was saved")) << Screen();
  Keys("Enter");
  // A key typed while the box is still closing would go with it: Alt+F waits for it to go.
  ASSERT_TRUE(WaitForGone("New password was saved")) << Screen();

  OpenFile("Site.prf");
  ASSERT_TRUE(WaitFor("(•) Master profile")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor(" Site.prf - Master profile ")) << Screen();
  Keys("Space Down Down Down Down Down Space");  // Disinfect off, Force thorough check on
  ASSERT_TRUE(WaitFor("[X] Force thorough check")) << Screen();
  SavePassword("SECRET");
  EXPECT_EQ(Vigprof("check Site.prf"), "Site.prf: valid\n");
  EXPECT_EQ(Shown("guardd", "Site.prf", "AD_ALLOW_DISINFECTION"), "AD_ALLOW_DISINFECTION=0");
  EXPECT_EQ(Shown("guardd", "Site.prf", "AD_FORCE_THOROUGH_CHECK"), "AD_FORCE_THOROUGH_CHECK=1");
  // The other administrators read the two settings the same way.
  for (const char* as : {"guardw", "admin"}) {
    EXPECT_EQ(Shown(as, "Site.prf", "AD_ALLOW_DISINFECTION"), "AD_ALLOW_DISINFECTION=0") << as;
    EXPECT_EQ(Shown(as, "Site.prf", "AD_FORCE_THOROUGH_CHECK"), "AD_FORCE_THOROUGH_CHECK=1") << as;
    EXPECT_EQ(Shown(as, "Site.prf", "kind"), "kind=master") << as;
  }
  Keys("Escape");
  ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();

  OpenFile("Site.prf");
  ASSERT_TRUE(WaitFor(" Site.prf - Master profile ")) << Screen();
  EXPECT_THAT(Screen(), HasSubstr("[ ] Disinfect"));
  Keys("Down Down Space");  // Ignore off
  ASSERT_TRUE(WaitFor("[ ] Ignore")) << Screen();
  SavePassword("secret");
  EXPECT_EQ(Vigprof("check Site.prf"), "Site.prf: valid\n");
  EXPECT_EQ(Shown("guardd", "Site.prf", "AD_ALLOW_IGNORE"), "AD_ALLOW_IGNORE=0");
  EXPECT_EQ(Shown("guardd", "Site.prf", "AD_FORCE_THOROUGH_CHECK"), "AD_FORCE_THOROUGH_CHECK=1");
  Keys("Escape");
  ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();

  // Written by the Windows administrator's rules (a master profile) and by the OS/2
  // administrator's (a user profile that leaves most settings unset).
  EXPECT_THAT(Vigprof("write --as guardw --master --set AD_ALLOW_STOP=0 --command alert --dir prog '" +
                          dir_.Path("gw.prf") + "'", "secret\n"),
              HasSubstr("Current settings saved"));
  EXPECT_THAT(Vigprof("write --as admin --user --set AD_ALLOW_IGNORE=1 --set AD_ALLOW_STOP=0 --dir prog os2.prf",
                      "secret\n"),
              HasSubstr("Current settings saved"));
  OpenFile("gw.prf");
  ASSERT_TRUE(WaitFor(" gw.prf - Master profile ")) << Screen();
  std::string master = Screen();
  EXPECT_THAT(master, HasSubstr("[ ] Stop checking"));
  EXPECT_THAT(master, HasSubstr("[X] Disinfect"));
  EXPECT_THAT(master, HasSubstr("alert"));
  Keys("Escape");
  ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();
  OpenFile("os2.prf");
  ASSERT_TRUE(WaitFor(" os2.prf - User profile ")) << Screen();
  std::string user = Screen();
  EXPECT_THAT(user, HasSubstr("[■] Disinfect"));
  EXPECT_THAT(user, HasSubstr("[X] Ignore"));
  EXPECT_THAT(user, HasSubstr("[ ] Stop checking"));
  Keys("Escape");
  ASSERT_TRUE(WaitFor("F10=Menu")) << Screen();

  // Password, Determine... against vigprof challenge for the same input.
  Keys("M-p");
  ASSERT_TRUE(WaitFor("Determine...")) << Screen();
  Keys("Down Enter");
  ASSERT_TRUE(WaitFor(" Determine password ")) << Screen();
  Keys("BTab");  // back to the input line, whose text is then selected and typed over
  Type("ws-042");
  Keys("Tab");
  Type("secret");
  Keys("Enter");
  std::string challenge = Vigprof("challenge --dir prog ws-042", "secret\n");
  ASSERT_EQ(challenge.size(), 9u) << challenge;
  ASSERT_TRUE(WaitFor("Challenge password:      " + challenge.substr(0, 8))) << Screen() << challenge;
  Keys("F3");
  ASSERT_TRUE(WaitForFile("exit.txt"));
  EXPECT_EQ(dir_.Read("exit.txt"), "0\n");
  ASSERT_TRUE(WaitForFile("after.txt"));
  EXPECT_EQ(dir_.Read("after.txt"), dir_.Read("before.txt"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealProfiles, ::testing::Values(std::make_pair(80, 25), std::make_pair(120, 40)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
