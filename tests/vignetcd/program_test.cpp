// The vignetcd program when it cannot go resident: without the driver, and beside a
// resident copy that holds its socket, it ends at once with status 0 and says nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "alert/dos/vignetcd.h"
#include "platform/ipx/dos_driver.h"
#include "tests/ipx/loopback_relay.h"
#include "platform/dos/code_page.h"
#include "tests/support/made_locale.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/alert/alert_server.h"
#include "tests/vignetcd/vterm_screen.h"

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

// vignetcd started on a terminal of the test's own, with a session script for its shell.
class OnTerminal {
 public:
  OnTerminal(const std::string& server, const std::string& script) {
    std::string session = dir_.Write("session.sh", "#!/bin/sh\n" + script);
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);
    winsize size{25, 80, 0, 0};
    child_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (child_ == 0) {
      ::setenv("IPX_SERVER", server.c_str(), 1);
      ::setenv("IPX_KEEPALIVE", "0.75", 1);  // signs of life as often as the tests need to see a restart
      ::setenv("SHELL", session.c_str(), 1);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
      std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/vignetcd";
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // A hang-up ends the session; the client itself ends once its window is closed, so a
  // test that failed with the window up ends it after a deadline.
  ~OnTerminal() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGHUP);
      if (!WaitForEnd(3s)) {
        ::kill(child_, SIGKILL);
        WaitForEnd(3s);
      }
    }
    if (terminal_ >= 0) ::close(terminal_);
  }
  bool started() const { return child_ > 0; }
  pid_t pid() const { return child_; }
  // The program's log in the state directory it was given.
  std::string Log() const { return dir_.Read("vigilor/vignetcd.log"); }

  // Reads what the terminal shows until the text has come (true) or the wait is over.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds wait = 10s) {
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      if (shown.find(text) != std::string::npos) return true;
      pollfd ready{terminal_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char bytes[4096];
      ssize_t got = ::read(terminal_, bytes, sizeof bytes);
      if (got <= 0) break;
      shown.append(bytes, static_cast<size_t>(got));
    }
    return shown.find(text) != std::string::npos;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(::write(terminal_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // The program's exit status, once it has ended (-1 when it has not within 5 s).
  int Status() {
    ReadUntil("\x01never shown", 3s);
    return WaitForEnd(5s) && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Whether the text appears in what the terminal shows after the first `from` bytes.
  bool ShownAfter(size_t from, const std::string& text) const {
    return shown.size() > from && shown.find(text, from) != std::string::npos;
  }
  bool ReadUntilAfter(size_t from, const std::string& text, std::chrono::milliseconds wait = 10s) {
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      if (ShownAfter(from, text)) return true;
      ReadUntil("\x01never shown", 50ms);
    }
    return ShownAfter(from, text);
  }

  std::string shown;

 private:
  bool WaitForEnd(std::chrono::milliseconds wait) {
    for (auto end = std::chrono::steady_clock::now() + wait; !ended_ && std::chrono::steady_clock::now() < end;) {
      ended_ = ::waitpid(child_, &status_, WNOHANG) == child_;
      if (!ended_) std::this_thread::sleep_for(10ms);
    }
    return ended_;
  }

  test::TempDir dir_;
  int terminal_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// The session's output comes through as it was written, typed input reaches the session,
// and the session's exit status is the program's.
TEST(VignetcdProgram, HostsTheSessionAndEndsWithItsStatus) {
  test::LoopbackRelay relay;
  OnTerminal terminal(relay.text(), "printf 'hosted\\033[1mbold\\033[0m\\n'\nread line\necho \"got $line\"\nexit 5\n");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("hosted\033[1mbold\033[0m")) << terminal.shown;
  terminal.Type("yes\r");
  EXPECT_TRUE(terminal.ReadUntil("got yes")) << terminal.shown;
  EXPECT_EQ(terminal.Status(), 5);
}

// Under the window the keys are the window's: typed text is dropped, ESC as the kitty
// keyboard protocol sends it closes the window, and what is typed after it is the
// session's again.
TEST(VignetcdProgram, KeysUnderTheWindowAreDroppedUntilEsc) {
  test::LoopbackRelay relay;
  test::AlertServer server(relay.address());
  OnTerminal terminal(relay.text(), "echo listening\nread line\necho \"got $line\"\n");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("listening"));
  server.SendAlert("keys");
  ASSERT_EQ(server.Answer(5s), 1);
  ASSERT_TRUE(terminal.ReadUntil("\u255D")) << "the window's last corner";
  terminal.Type("dropped\r");
  terminal.Type("\x1b[27u");
  ASSERT_TRUE(terminal.ReadUntil("\x1b[K", 5s)) << "the screen put back: its blank lines erased again";
  terminal.Type("kept\r");
  EXPECT_TRUE(terminal.ReadUntil("got kept")) << terminal.shown;
  EXPECT_EQ(terminal.shown.find("dropped"), std::string::npos);
  EXPECT_EQ(terminal.Status(), 0);
}

// A session that says it listens, reads a line and shows its bytes in hexadecimal.
constexpr char kLineReader[] =
    "echo listening\nread -r line\nprintf 'got[%s]\\n' \"$(printf '%s' \"$line\" | od -An -tx1 | tr -d ' \\n')\"\n";

// The window's last corner, and the sign that the screen was put back: its blank lines
// erased again.
constexpr char kWindowDrawn[] = "\u255D", kScreenBack[] = "\x1b[K";

struct TypedCase {
  const char* name;
  std::vector<std::string> writes;  // what the terminal sends while the window is up, 5 ms apart
  std::string lineGot;              // what the session then reads, in hexadecimal
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedUnderTheWindow : public ::testing::TestWithParam<TypedCase> {};

// The first ESC closes the window; what is typed behind it in the same read, or a moment
// later, is the session's: a second ESC does not close the next window, which stays up
// until an ESC of its own. Alt and a letter (ESC and the letter in one write) is dropped.
TEST_P(TypedUnderTheWindow, TheFirstEscClosesTheWindowAndTheRestIsTheSessions) {
  test::LoopbackRelay relay;
  test::AlertServer server(relay.address());
  OnTerminal terminal(relay.text(), kLineReader);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("listening"));
  server.SendAlert("first");
  ASSERT_EQ(server.Answer(5s), 1);
  ASSERT_TRUE(terminal.ReadUntil(kWindowDrawn));
  size_t mark = terminal.shown.size();
  for (const std::string& bytes : GetParam().writes) {
    terminal.Type(bytes);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(terminal.ReadUntilAfter(mark, kScreenBack, 5s)) << "the first window closed";

  server.SendAlert("second");
  ASSERT_EQ(server.Answer(5s), 1);
  mark = terminal.shown.size();
  ASSERT_TRUE(terminal.ReadUntilAfter(mark, kWindowDrawn));
  mark = terminal.shown.size();
  terminal.ReadUntilAfter(mark, kScreenBack, 2s);
  EXPECT_FALSE(terminal.ShownAfter(mark, kScreenBack)) << "the second window stays up for 2 s";
  terminal.Type("\x1b");
  EXPECT_TRUE(terminal.ReadUntilAfter(mark, kScreenBack, 5s)) << "its own ESC closes it";

  terminal.Type("\r");
  EXPECT_TRUE(terminal.ReadUntil("got[" + GetParam().lineGot + "]")) << terminal.shown;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedUnderTheWindow,
    ::testing::Values(TypedCase{"EscEscInOneWrite", {"\x1b\x1b"}, "1b"},
                      TypedCase{"EscThenEscIn5ms", {"\x1b", "\x1b"}, "1b"},
                      TypedCase{"AltAndTextDroppedThenEsc", {"\x1b" "fxyz", "\x1b"}, ""},
                      TypedCase{"TextDroppedThenEscAndMore", {"dropped", "\x1b\x1b[Akept"}, "1b5b416b657074"},
                      TypedCase{"KittyEscThenText", {"\x1b[27uab"}, "6162"}),
    [](const auto& info) { return std::string(info.param.name); });

// The relay restarted on its port while a window is up: the client registers again, and
// its two lines go to its log, never on its terminal (nor into the window); the next
// alert is answered.
TEST(VignetcdProgram, LogsThatItRegisteredAgainAndWritesNothingOnItsTerminal) {
  auto relay = std::make_unique<test::LoopbackRelay>();
  const uint16_t port = relay->port();
  const std::string server = relay->text();
  auto alerts = std::make_unique<test::AlertServer>(relay->address());
  OnTerminal terminal(server, "echo listening\nread line\n");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("listening"));
  alerts->SendAlert("first");
  ASSERT_EQ(alerts->Answer(5s), 1);
  ASSERT_TRUE(terminal.ReadUntil(kWindowDrawn));

  alerts.reset();
  relay.reset();
  std::this_thread::sleep_for(1500ms);  // away long enough that a sign of life finds the port closed
  relay = std::make_unique<test::LoopbackRelay>(port);
  ASSERT_TRUE(relay->running()) << "the port was taken meanwhile";
  const size_t mark = terminal.shown.size();
  for (auto end = std::chrono::steady_clock::now() + 6s;
       std::chrono::steady_clock::now() < end && terminal.Log().find("registered again") == std::string::npos;)
    terminal.ReadUntil("\x01never shown", 100ms);
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.ReadUntilAfter(mark, kScreenBack, 5s));
  terminal.ReadUntil("\x01never shown", 500ms);
  EXPECT_EQ(terminal.shown.find("vignetcd:", mark), std::string::npos) << terminal.shown.substr(mark);
  const std::string log = terminal.Log();
  EXPECT_THAT(log, ::testing::MatchesRegex("[0-9-]+ [0-9:]+ vignetcd: no answer from the IPX tunnel server at " +
                                           server + "; registering again\n[0-9-]+ [0-9:]+ vignetcd: registered "
                                           "again with the IPX tunnel server at " + server + "\n"));

  test::AlertServer again(relay->address());
  again.SendAlert("after the restart");
  EXPECT_EQ(again.Answer(5s), 1);
}

// On a Latin-1 terminal the host writes Latin-1 and the terminal's line drawing set, never
// UTF-8: the alert's code page 437 letters come out as Latin-1 bytes, the frame in the line
// drawing set, and after ESC the session's Latin-1 text is back exactly as it was.
TEST(VignetcdProgram, ALatin1TerminalGetsLatin1AndItsScreenBack) {
  test::MadeLocale latin1("de_DE", "ISO-8859-1");
  if (!latin1.Made()) GTEST_SKIP() << "localedef cannot make " << latin1.Name();
  test::LoopbackRelay relay;
  test::AlertServer server(relay.address());
  std::optional<OnTerminal> started;
  {
    test::InMadeLocale in(latin1);
    started.emplace(relay.text(),
                    "i=0\nwhile [ $i -lt 23 ]; do printf 'caf\\351 \\374\\337 %s\\n' $i; i=$((i+1)); done\n"
                    "echo listening\nread line\n");
  }
  OnTerminal& terminal = *started;
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil("listening"));
  terminal.ReadUntil("\x01never shown", 200ms);
  auto screenOf = [&](std::size_t upTo) {
    std::string utf8;  // Latin-1 is the first 256 characters of Unicode
    for (std::size_t i = 0; i < upTo; ++i) dos::AppendUtf8(utf8, static_cast<unsigned char>(terminal.shown[i]));
    auto screen = std::make_unique<test::VtermScreen>();
    screen->Feed(utf8);
    return screen;
  };
  const std::size_t before = terminal.shown.size();
  server.SendAlert("Virus \x82 Gr\x94\xE1" "e");
  ASSERT_EQ(server.Answer(5s), 1);
  ASSERT_TRUE(terminal.ReadUntil("\x1b(0j\x1b(B")) << "the window's last corner in the line drawing set";
  terminal.ReadUntil("\x01never shown", 300ms);
  auto window = screenOf(terminal.shown.size());
  std::string codes;  // the characters of the screen's rows, as the codes Describe names
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      std::string cell = window->Describe(row, column);
      codes += cell.substr(0, cell.find(' ')) + ",";
    }
  // "Virus é Größe"
  EXPECT_NE(codes.find("U+86,U+105,U+114,U+117,U+115,U+32,U+233,U+32,U+71,U+114,U+246,U+223,U+101,"),
            std::string::npos);
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.ReadUntilAfter(before, kScreenBack, 5s));
  terminal.ReadUntil("\x01never shown", 300ms);

  const std::string hostBytes = terminal.shown.substr(before);
  for (std::size_t i = 0; i + 1 < hostBytes.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(hostBytes[i]), next = static_cast<unsigned char>(hostBytes[i + 1]);
    ASSERT_FALSE(lead >= 0xC2 && lead <= 0xF4 && next >= 0x80 && next <= 0xBF)
        << "a UTF-8 sequence at " << i << ": " << hostBytes.substr(i > 20 ? i - 20 : 0, 40);
  }
  auto then = screenOf(before), now = screenOf(terminal.shown.size());
  EXPECT_EQ(then->Describe(10, 3).substr(0, 6), "U+233 ") << "é of the session's text";
  EXPECT_EQ(now->Cells(), then->Cells());
  terminal.Type("\r");
  EXPECT_EQ(terminal.Status(), 0);
}

}  // namespace
