// vignetcd's life in a real terminal (tmux): the signals of a session's end, a stop and a
// continue, new sizes, a long control string, a large paste and the tunnel's notices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "tests/alert/alert_server.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/vignetcd/tmux_terminal.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using test::Eventually;
using test::TmuxTerminal;
using Pane = TmuxTerminal::Pane;
using Clock = std::chrono::steady_clock;

// A known screen of colours, attributes, accented and wide characters, then "ready".
constexpr char kKnownScreen[] = R"sh(echo $PPID > pid
printf '\033[H\033[2J'
i=0
while [ $i -lt 20 ]; do
  printf '\033[3%dmline %02d \033[1;4mbold\033[0m \303\251\344\270\255 \033[44mblue\033[0m %s\r\n' $((i % 8)) $i "$(printf '%*s' $i '' | tr ' ' '#')"
  i=$((i + 1))
done
printf 'ready\r\n'
)sh";

std::string Script(const std::string& body) { return std::string("#!/bin/sh\n") + kKnownScreen + body; }

// An alert through the relay, its window up, ESC, its window gone: the pane's cells and
// cursor as before.
void ExpectAlertClosedByEscRestores(TmuxTerminal& terminal, test::LoopbackRelay& relay) {
  const std::string cells = terminal.Cells(), cursor = terminal.Cursor();
  test::AlertServer server(relay.address());
  server.SendAlert("Virus found on F:");
  ASSERT_EQ(server.Answer(5s), 1);
  ASSERT_TRUE(terminal.WaitFor("Press ESC to exit")) << terminal.Text();
  terminal.Keys("Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  EXPECT_TRUE(Eventually([&] { return terminal.Cells() == cells; }, 1s)) << terminal.Text();
  EXPECT_EQ(terminal.Cursor(), cursor);
}

struct EndCase {
  const char* name;
  int signal;
  bool windowUp;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndingSignal : public ::testing::TestWithParam<EndCase> {};

// The session ignores SIGTERM and SIGINT as an interactive shell does. The signal to
// vignetcd hangs it up: it ends of the SIGHUP within a second, the window (if up) closed
// first, and the terminal's modes are those it had before vignetcd started.
TEST_P(EndingSignal, EndsTheSessionWithinASecondAndLeavesTheTerminalAsItWas) {
  test::LoopbackRelay relay;
  TmuxTerminal terminal(relay.text(), Script("trap '' TERM INT QUIT\nwhile :; do sleep 1; done\n"));
  ASSERT_TRUE(terminal.WaitFor("ready"));
  pid_t vignetcd = terminal.Vignetcd();
  ASSERT_GT(vignetcd, 0);
  if (GetParam().windowUp) {
    test::AlertServer server(relay.address());
    server.SendAlert("up");
    ASSERT_EQ(server.Answer(5s), 1);
    ASSERT_TRUE(terminal.WaitFor("Press ESC to exit"));
  }
  const auto sent = Clock::now();
  ASSERT_EQ(::kill(vignetcd, GetParam().signal), 0);
  EXPECT_EQ(terminal.Status(), "129\n") << "the session's status: ended by SIGHUP";
  EXPECT_LT(Clock::now() - sent, 1s);
  EXPECT_EQ(terminal.Content("stty.after"), terminal.Read("stty.before"));
  EXPECT_THAT(terminal.Text(), Not(HasSubstr("VIGNET CLIENT")));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(EndCase{"Term", SIGTERM, false}, EndCase{"Int", SIGINT, false},
                                           EndCase{"Hup", SIGHUP, false}, EndCase{"TermUnderTheWindow", SIGTERM, true},
                                           EndCase{"IntUnderTheWindow", SIGINT, true},
                                           EndCase{"HupUnderTheWindow", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr char kLineReader[] =
    "while read -r line; do\n"
    "  printf 'got[%s]\\r\\n' \"$(printf '%s' \"$line\" | od -An -tx1 | tr -d ' \\n')\"\ndone\n";

// Stopped from outside and continued by the shell's fg: the session's screen comes back
// cell for cell, an alert closed by ESC restores it, and typed text goes to the session
// (the terminal is raw again: no echo and no lines of its own).
TEST(VignetcdJobControl, StopAndContinueKeepTheTerminalAndTheScreen) {
  test::LoopbackRelay relay;
  TmuxTerminal terminal(relay.text(), Script(kLineReader), {80, 25}, Pane::kShell);
  ASSERT_TRUE(terminal.WaitFor("$"));
  terminal.Keys(test::ShellQuote(terminal.VignetcdCommand()) + " Enter");
  ASSERT_TRUE(terminal.WaitFor("ready")) << terminal.Text();
  std::this_thread::sleep_for(200ms);
  const std::string cells = terminal.Cells(), cursor = terminal.Cursor();
  pid_t vignetcd = terminal.Vignetcd();
  ASSERT_GT(vignetcd, 0);

  ASSERT_EQ(::kill(vignetcd, SIGTSTP), 0);
  ASSERT_TRUE(terminal.WaitFor("Stopped")) << terminal.Text();
  terminal.Keys("fg Enter");
  EXPECT_TRUE(Eventually([&] { return terminal.Cells() == cells; })) << terminal.Text();
  EXPECT_EQ(terminal.Cursor(), cursor);
  const std::string modes = test::CommandOutput("stty -a -F " + terminal.Tmux("display -p '#{pane_tty}'"));
  EXPECT_THAT(modes, HasSubstr("-icanon")) << "raw again";
  EXPECT_THAT(modes, HasSubstr(" -echo ")) << "raw again";

  ExpectAlertClosedByEscRestores(terminal, relay);
  terminal.Keys("abc Enter");
  EXPECT_TRUE(terminal.WaitFor("got[616263]")) << terminal.Text();
}

struct ResizeCase {
  const char* name;
  TmuxTerminal::Size from, to;
  std::string output;  // what the session writes before it waits
  bool windowUp;       // the new size comes while a window is up
  bool likeTheTerminal;  // the screen after the resize is the one tmux makes without vignetcd
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class NewSize : public ::testing::TestWithParam<ResizeCase> {};

std::string Lines(int count, int width) {
  std::string script = "i=0\nwhile [ $i -lt " + std::to_string(count) + " ]; do printf 'L%03d";
  script += std::string(static_cast<size_t>(width - 4), '-') + "\\r\\n' $i; i=$((i + 1)); done\nprintf '$ '\n";
  return script;
}

// After a new size the pane holds the session's screen, and an alert closed by ESC puts
// back every cell and the cursor. Made taller, the lines that had scrolled off come back
// as tmux brings them back itself; a size that comes while the window is up closes it as
// ESC does, and the session has its new size.
TEST_P(NewSize, AnAlertAfterItRestoresEveryCellAndTheCursor) {
  const ResizeCase& c = GetParam();
  test::LoopbackRelay relay;
  const std::string script = "#!/bin/sh\necho $PPID > pid\nprintf '\\033[H\\033[2J'\n" + c.output +
                             "touch waiting\nwhile [ ! -e release ]; do sleep 0.05; done\n"
                             "printf 'size %s.' \"$(stty size)\"\nexec sleep 600\n";
  TmuxTerminal terminal(relay.text(), script, c.from);
  ASSERT_TRUE(terminal.WaitForFile("waiting"));
  std::this_thread::sleep_for(200ms);
  test::AlertServer server(relay.address());
  if (c.windowUp) {
    server.SendAlert("up");
    ASSERT_EQ(server.Answer(5s), 1);
    ASSERT_TRUE(terminal.WaitFor("Press ESC to exit"));
  }
  const std::string size = " -x " + std::to_string(c.to.columns) + " -y " + std::to_string(c.to.rows);
  terminal.Tmux("resize-window" + size);
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false)) << terminal.Text();
  std::this_thread::sleep_for(300ms);
  if (c.likeTheTerminal) {
    TmuxTerminal alone(relay.text(), script, c.from, Pane::kScriptAlone);
    ASSERT_TRUE(alone.WaitForFile("waiting"));
    std::this_thread::sleep_for(200ms);
    alone.Tmux("resize-window" + size);
    EXPECT_TRUE(Eventually([&] { return alone.Cells() == terminal.Cells(); }, 1s)) << terminal.Text();
    EXPECT_EQ(alone.Cursor(), terminal.Cursor());
  }
  ExpectAlertClosedByEscRestores(terminal, relay);
  terminal.Touch("release");
  EXPECT_TRUE(terminal.WaitFor("size " + std::to_string(c.to.rows) + " " + std::to_string(c.to.columns) + "."));
}

INSTANTIATE_TEST_SUITE_P(
    Resizes, NewSize,
    ::testing::Values(ResizeCase{"TallerWithHistory", {80, 25}, {80, 32}, Lines(100, 40), false, true},
                      ResizeCase{"NarrowerWithRewrappedLines", {100, 25}, {80, 25}, Lines(40, 88), false, true},
                      ResizeCase{"WiderWithWrappedLines", {80, 25}, {100, 25}, Lines(40, 88), false, true},
                      ResizeCase{"NarrowerAndShorter", {100, 30}, {80, 25}, Lines(40, 88), false, true},
                      ResizeCase{"WhileTheWindowIsUp", {80, 25}, {100, 32}, Lines(30, 70), true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An alert that comes while the session is in the middle of a 100,000-byte control string
// and then silent is answered at once; its window comes after a moment, drawn on the
// string cancelled, and ESC restores the screen; the rest of the string never shows.
TEST(VignetcdLongControlString, AnAlertInsideItIsAnsweredAtOnceAndTheScreenComesBack) {
  test::LoopbackRelay relay;
  TmuxTerminal terminal(relay.text(),
                        Script("printf '\\033P'\nhead -c 100000 /dev/zero | tr '\\0' q\ntouch sent\nsleep 3\n"
                               "printf 'qqqq\\033\\\\after\\r\\n'\nexec sleep 600\n"));
  ASSERT_TRUE(terminal.WaitForFile("sent"));
  std::this_thread::sleep_for(200ms);
  const std::string cells = terminal.Cells(), cursor = terminal.Cursor();
  test::AlertServer server(relay.address());
  const auto sent = Clock::now();
  server.SendAlert("inside");
  ASSERT_EQ(server.Answer(2s), 1);
  EXPECT_LT(Clock::now() - sent, 100ms);
  ASSERT_TRUE(terminal.WaitFor("Press ESC to exit"));
  terminal.Keys("Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  EXPECT_TRUE(Eventually([&] { return terminal.Cells() == cells; }, 1s)) << terminal.Text();
  EXPECT_EQ(terminal.Cursor(), cursor);
  ASSERT_TRUE(terminal.WaitFor("after"));
  EXPECT_THAT(terminal.Text(), Not(HasSubstr("q")));
}

// A session that shows a binary file again and again (bytes of every kind: strings that
// are never ended, device control strings that a cancel does not end in tmux, shifts):
// each alert is answered at once and its window is on the screen.
TEST(VignetcdLongControlString, ABinaryFileShownOverAndOverHidesNoAlert) {
  test::LoopbackRelay relay;
  TmuxTerminal terminal(relay.text(), "#!/bin/sh\necho $PPID > pid\nwhile :; do cat binary; sleep 0.1; done\n");
  std::string binary(200000, '\0');
  std::minstd_rand random(4);
  for (char& c : binary) c = static_cast<char>(random());
  std::ofstream(terminal.Path("binary"), std::ios::binary) << binary;
  ASSERT_GT(terminal.Vignetcd(), 0);
  test::AlertServer server(relay.address());
  for (int alert = 0; alert < 3; ++alert) {
    std::this_thread::sleep_for(300ms);
    const auto sent = Clock::now();
    server.SendAlert("Virus found on F:");
    ASSERT_EQ(server.Answer(2s), 1) << "alert " << alert;
    EXPECT_LT(Clock::now() - sent, 100ms) << "alert " << alert;
    EXPECT_TRUE(terminal.WaitFor("VIGNET CLIENT")) << "alert " << alert;
    terminal.Keys("Escape");
    EXPECT_TRUE(terminal.WaitFor("VIGNET CLIENT", false)) << "alert " << alert;
  }
}

// 10 MB pasted into a session that does not read yet: vignetcd stays small, and once the
// session reads, every byte arrives, once, in order.
TEST(VignetcdTypeAhead, TenMegabytesWaitInTheTerminalAndAllArrive) {
  test::LoopbackRelay relay;
  TmuxTerminal terminal(relay.text(), Script("stty raw -echo\ntouch waiting\n"
                                             "while [ ! -e release ]; do sleep 0.1; done\n"
                                             "head -c 10485760 > got\nprintf 'all read\\r\\n'\nexec sleep 600\n"));
  ASSERT_TRUE(terminal.WaitForFile("waiting"));
  pid_t vignetcd = terminal.Vignetcd();
  ASSERT_GT(vignetcd, 0);
  std::string paste(10 * 1024 * 1024, ' ');
  std::minstd_rand random(34);
  for (char& c : paste) c = static_cast<char>('a' + random() % 26);
  std::ofstream(terminal.Path("paste")) << paste;
  terminal.Tmux("load-buffer " + test::ShellQuote(terminal.Path("paste")));
  terminal.Tmux("paste-buffer -r");
  std::this_thread::sleep_for(2s);
  std::ifstream status("/proc/" + std::to_string(vignetcd) + "/status");
  long rssKb = -1;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::stol(line.substr(6));
  EXPECT_GT(rssKb, 0);
  EXPECT_LT(rssKb, 8 * 1024) << "kB resident while the paste waits";
  terminal.Touch("release");
  ASSERT_TRUE(Eventually([&] { return terminal.Text().find("all read") != std::string::npos; }, 60s));
  EXPECT_TRUE(terminal.Read("got") == paste) << terminal.Read("got").size() << " bytes arrived";
}

// The relay restarts under a session that shows a screen: vignetcd registers again, says
// so in its log, and the pane shows not a cell of it.
TEST(VignetcdNotices, TheTunnelsLinesGoToTheLogNotIntoThePane) {
  auto relay = std::make_unique<test::LoopbackRelay>();
  const uint16_t port = relay->port();
  TmuxTerminal terminal(relay->text(), Script("exec sleep 600\n"));
  ASSERT_TRUE(terminal.WaitFor("ready"));
  std::this_thread::sleep_for(200ms);
  const std::string cells = terminal.Cells();
  relay.reset();
  std::this_thread::sleep_for(1500ms);  // away long enough that a sign of life finds the port closed
  relay = std::make_unique<test::LoopbackRelay>(port);
  ASSERT_TRUE(relay->running()) << "the port was taken meanwhile";
  EXPECT_TRUE(Eventually([&] { return terminal.Read("vigilor/vignetcd.log").find("registered again") != std::string::npos; },
                         10s));
  EXPECT_THAT(terminal.Read("vigilor/vignetcd.log"), HasSubstr("no answer from the IPX tunnel server"));
  EXPECT_EQ(terminal.Cells(), cells);
  ExpectAlertClosedByEscRestores(terminal, *relay);
}

}  // namespace
