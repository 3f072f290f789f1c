// vignetcd in a real terminal: tmux at 80 by 25, a session that has drawn a known screen,
// alerts from vignet-send through the kit's relay and through DOSBox's own server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipx/tunnel.h"
#include "platform/ipx/wire.h"
#include "tests/alert/tunnel_servers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/vignetcd/tmux_terminal.h"

namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::Lines;
using test::SplitLines;

std::string Repeat(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

// The session: a known screen of colours, attributes, accented and wide characters, then
// "ready"; on the file release it writes more, on the file finish it writes its terminal's
// size and ends with status 3.
using Terminal = test::TmuxTerminal;

constexpr char kSession[] = R"sh(#!/bin/sh
printf '\033[H\033[2J'
i=0
while [ $i -lt 24 ]; do
  printf '\033[3%dmline %02d \033[1;4mbold\033[0m \033[7mrev\033[0m \303\251\342\202\254\344\270\255\346\226\207 \033[44mblue\033[0m %s\r\n' $((i % 8)) $i "$(printf '%*s' $i '' | tr ' ' '#')"
  i=$((i + 1))
done
printf 'ready'
while [ ! -e release ]; do sleep 0.1; done
printf ' HELD OUTPUT'
while [ ! -e finish ]; do sleep 0.1; done
printf ' size %s.' "$(stty size)"
exit 3
)sh";

// The tunnel's ping, as a relay sends it to learn which stations are still there: true
// when the station with the node answers it.
bool AnswersPing(const std::string& server, const std::string& node) {
  auto pinger = ipx::Tunnel::Connect(*ipx::ResolveServer(server));
  if (!pinger) return false;
  pinger->Send(ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNode = pinger->node()}));
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto packet = pinger->Receive(50);
    if (packet && ipx::DestinationSocket(*packet) == ipx::kEchoSocket &&
        ipx::NodeText(ipx::NodeAt(*packet, ipx::at::kSourceNode)) == node)
      return true;
  }
  return false;
}

// The columns of a line of the screen, counted in characters.
std::string Columns(const std::string& line, size_t from, size_t count = std::string::npos) {
  std::string part;
  size_t column = 0;
  for (size_t i = 0; i < line.size(); ++column) {
    size_t length = 1;
    while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
    if (column >= from && column - from < count) part += line.substr(i, length);
    i += length;
  }
  return part;
}

const std::string kLine = "\u2550", kSide = "\u2551";

// The window's rows 9 to 13 from column 10 to 66, with the text.
std::vector<std::string> WindowRows(const std::string& text) {
  return {"\u2554" + Repeat(kLine, 19) + " VIGNET CLIENT " + Repeat(kLine, 21) + "\u2557",
          kSide + std::string(55, ' ') + kSide, kSide + text + std::string(55 - text.size(), ' ') + kSide,
          kSide + std::string(55, ' ') + kSide,
          "\u255A" + Repeat(kLine, 18) + "Press ESC to exit" + Repeat(kLine, 20) + "\u255D"};
}

Lines Alert(const std::string& server, const std::string& text) {
  Lines lines;
  test::Send(server, {"--socket", "0x8717", "--to", "all", "--wait", "1", text}, &lines);
  return lines;
}

// Answered with result 1, the window over the screen, keys other than ESC dropped, a
// second alert lost while it is up, the exact screen back after ESC, the next alert
// answered, the session's output held while the window is up, and its exit status.
void RoundTrip(const std::string& server) {
  Terminal terminal(server, kSession);
  ASSERT_TRUE(terminal.WaitFor("ready")) << terminal.Text();
  const std::string textBefore = terminal.Text(), cellsBefore = terminal.Cells();

  Lines answers = Alert(server, "Virus found on F:");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], EndsWith(" 0x8717 result=1"));
  ASSERT_TRUE(terminal.WaitFor("Press ESC to exit"));
  const std::string during = terminal.Text();
  // The known screen up to column 8, a cleared column, then the window from column 10.
  auto rows = SplitLines(during), rowsBefore = SplitLines(textBefore);
  ASSERT_GE(rows.size(), 14u);
  const auto window = WindowRows("Virus found on F:");
  for (int i = 0; i < 5; ++i)
    EXPECT_THAT(rows[9 + i], StartsWith(rowsBefore[9 + i].substr(0, 9) + " " + window[i])) << 9 + i;
  EXPECT_THAT(SplitLines(terminal.Tmux("capture-pane -p -e"))[9], HasSubstr("41m")) << "red background";
  EXPECT_TRUE(AnswersPing(server, answers[0].substr(0, 12))) << "the driver still runs under the window";

  EXPECT_EQ(Alert(server, "during the window"), Lines{});
  terminal.Keys("Enter Space x");
  std::this_thread::sleep_for(1500ms);  // the relay's forget time, several times over
  EXPECT_EQ(terminal.Text(), during);

  terminal.Keys("Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  EXPECT_EQ(terminal.Text(), textBefore);
  EXPECT_EQ(terminal.Cells(), cellsBefore);

  answers = Alert(server, "after ESC");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], EndsWith(" 0x8717 result=1"));
  ASSERT_TRUE(terminal.WaitFor("after ESC"));
  terminal.Touch("release");
  std::this_thread::sleep_for(500ms);
  EXPECT_THAT(terminal.Text(), Not(HasSubstr("HELD OUTPUT"))) << "held while the window is up";
  terminal.Tmux("resize-window -x 90 -y 30");
  EXPECT_TRUE(terminal.WaitFor("ready HELD OUTPUT")) << "a new size closes the window as ESC does";
  EXPECT_THAT(terminal.Text(), Not(HasSubstr("VIGNET CLIENT")));
  terminal.Touch("finish");
  EXPECT_TRUE(terminal.WaitFor("size 30 90.")) << "the session has its new size";
  EXPECT_EQ(terminal.Status(), "3\n");
}

// The relay forgets a silent station after 0.4 s unless it answers the ping: a window
// that stays up keeps the station on the network, so the alert after ESC still arrives.
TEST(VignetcdInTmux, ThroughTheRelay) {
  test::IpxRelayProgram relay({"--forget-after", "0.4"});
  ASSERT_FALSE(relay.server().empty());
  RoundTrip(relay.server());
}

// A session that fills the screen, leaves its terminal in a state of its own (the
// setup), waits for the file release and then writes on (the sequel). The known screen
// is ASCII, so that any cell drawn or put back under a wrong character set shows.
std::string ModeSession(const std::string& setup, const std::string& sequel) {
  return "#!/bin/sh\nprintf '\\033[H\\033[2J'\ni=0\nwhile [ $i -lt 24 ]; do\n"
         "  printf 'row %02d abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ lmnqkjx |\\r\\n' $i\n"
         "  i=$((i + 1))\ndone\nprintf '" +
         setup + "'\ntouch waiting\nwhile [ ! -e release ]; do sleep 0.05; done\nprintf '" + sequel +
         "'\ntouch done\nexec sleep 600\n";
}

struct ModeCase {
  const char* name;
  std::string setup, sequel;
  // tmux spells a cell drawn from the line-drawing set by that set in its capture, and a
  // cell drawn back with the same character by the character: there the cells are compared.
  bool sameCapture = true;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ProgramBelow : public ::testing::TestWithParam<ModeCase> {};

// Whatever state the program below has left its terminal in, the window lands on its
// cells, ESC gives back the screen and the terminal's modes and cursor exactly, and the
// program's next output lands as it does on a terminal that had no alert (a second
// client on a relay of its own, which gets none).
TEST_P(ProgramBelow, LeavesItsTerminalAsItWasAndItsNextOutputLandsAsWithoutTheAlert) {
  test::IpxRelayProgram relay, quietRelay;
  ASSERT_FALSE(relay.server().empty() || quietRelay.server().empty());
  const std::string script = ModeSession(GetParam().setup, GetParam().sequel);
  Terminal terminal(relay.server(), script), quiet(quietRelay.server(), script);
  ASSERT_TRUE(terminal.WaitForFile("waiting") && quiet.WaitForFile("waiting"));
  std::this_thread::sleep_for(200ms);  // shown
  const std::string capture = terminal.Tmux("capture-pane -p -e"), cells = terminal.Cells(),
                    modes = terminal.Modes(), textBefore = terminal.Text();

  Lines answers = Alert(relay.server(), "Virus found on F:");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], EndsWith(" 0x8717 result=1"));
  ASSERT_TRUE(terminal.WaitFor("Press ESC to exit")) << terminal.Text();
  auto rows = SplitLines(terminal.Text()), rowsBefore = SplitLines(textBefore);
  ASSERT_EQ(rows.size(), 25u);
  const auto window = WindowRows("Virus found on F:");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(rows[9 + i], Columns(rowsBefore[9 + i], 0, 9) + " " + window[i] + " " + Columns(rowsBefore[9 + i], 68))
        << "row " << 9 + i;
  for (int row : {0, 8, 14, 24}) EXPECT_EQ(rows[row], rowsBefore[row]) << "row " << row;

  terminal.Keys("Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  std::this_thread::sleep_for(200ms);  // all of it
  if (GetParam().sameCapture) {
    EXPECT_EQ(terminal.Tmux("capture-pane -p -e"), capture);
  }
  EXPECT_EQ(terminal.Cells(), cells);
  EXPECT_EQ(terminal.Modes(), modes);

  terminal.Touch("release");
  quiet.Touch("release");
  ASSERT_TRUE(terminal.WaitForFile("done") && quiet.WaitForFile("done"));
  std::this_thread::sleep_for(300ms);  // shown
  if (GetParam().sameCapture) {
    EXPECT_EQ(terminal.Tmux("capture-pane -p -e"), quiet.Tmux("capture-pane -p -e"));
  }
  EXPECT_EQ(terminal.Cells(), quiet.Cells());
  EXPECT_EQ(terminal.Modes(), quiet.Modes());
}

INSTANTIATE_TEST_SUITE_P(
    States, ProgramBelow,
    ::testing::Values(ModeCase{"InsertMode", "\\033[4h\\033[3;5H", "INSERTED"},
                      ModeCase{"OriginModeWithAScrollRegion", "\\033[5;20r\\033[?6h\\033[2;3H",
                               "ORIGIN\\033[1;1HTOP\\033[16;70H\\n\\nSCROLLED"},
                      ModeCase{"LineDrawingSetInG0", "\\033[11;20Hlqqqqk\\033(0\\033[12;20Hlqqqqk\\033[16;1H",
                               "mqqqqj", false},
                      ModeCase{"LineDrawingSetShiftedIn", "\\033)0\\016\\033[12;20Hlqqqqk\\033[16;1H",
                               "mqqqqj\\017 back", false},
                      ModeCase{"WaitingToWrapAtTheLineEnd", "\\033[20;75HABCDEF", "WRAPPED"},
                      ModeCase{"OnTheLastColumnWithoutWaiting", "\\033[20;76HABCD", "Z\\r\\nNEXT"},
                      ModeCase{"WaitingToWrapInOriginMode", "\\033[5;20r\\033[?6h\\033[10;75HABCDEF", "WRAPPED"},
                      ModeCase{"InsideAnEscapeSequence", "\\033[3", "1mRED\\033[0m plain"},
                      ModeCase{"InsideACharacter", "caf\\303", "\\251!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A session that reads lines and shows each one's bytes in hexadecimal.
constexpr char kLineReader[] =
    "#!/bin/sh\necho ready\nwhile read -r line; do\n"
    "  printf 'got[%s]\\n' \"$(printf '%s' \"$line\" | od -An -tx1 | tr -d ' \\n')\"\ndone\n";

// ESC pressed twice within 10 ms closes one window; the second ESC is the session's, and
// the next window stays up (2 s here) until an ESC of its own. Alt and a letter (ESC and
// the letter in one write) is a key like any other: dropped, the window stays.
TEST(VignetcdInTmux, TheFirstEscClosesTheWindowAndWhatFollowsIsTheSessions) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  Terminal terminal(relay.server(), kLineReader);
  ASSERT_TRUE(terminal.WaitFor("ready"));

  ASSERT_EQ(Alert(relay.server(), "first").size(), 1u);
  ASSERT_TRUE(terminal.WaitFor("Press ESC to exit"));
  terminal.Keys("Escape Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  ASSERT_EQ(Alert(relay.server(), "second").size(), 1u);
  ASSERT_TRUE(terminal.WaitFor("second"));
  std::this_thread::sleep_for(2s);
  EXPECT_THAT(terminal.Text(), HasSubstr("Press ESC to exit")) << "held up for 2 s";
  terminal.Keys("Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  terminal.Keys("Enter");
  EXPECT_TRUE(terminal.WaitFor("got[1b]")) << terminal.Text();

  ASSERT_EQ(Alert(relay.server(), "third").size(), 1u);
  ASSERT_TRUE(terminal.WaitFor("Press ESC to exit"));
  terminal.Keys("M-f");
  terminal.Keys("-H 1b 78");
  std::this_thread::sleep_for(500ms);
  EXPECT_THAT(terminal.Text(), HasSubstr("Press ESC to exit")) << "Alt+F and Alt+X dropped";
  terminal.Keys("Escape");
  ASSERT_TRUE(terminal.WaitFor("VIGNET CLIENT", false));
  terminal.Keys("Enter");
  EXPECT_TRUE(terminal.WaitFor("got[]")) << terminal.Text();
}

TEST(VignetcdInTmux, ThroughDosboxsTunnellingServer) {
  std::string dosbox = test::FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  test::DosboxServer server(dosbox);
  ASSERT_TRUE(server.running()) << "DOSBox's server did not come up";
  RoundTrip(server.server());
}

}  // namespace
