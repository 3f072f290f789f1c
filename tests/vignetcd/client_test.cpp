// VIGNETCD on the headless screen, its driver on a relay in this process and the alert
// server a peer on the relay: the answer, the window cell by cell, the keys, the restore,
// and the order of answer, window and listen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alert/dos/vignetcd.h"
#include "platform/bios/bios.h"
#include "platform/bios/headless_display.h"
#include "platform/ipx/dos_driver.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/alert/alert_server.h"
#include "tests/support/printers.h"

namespace {

using namespace std::chrono_literals;
using bios::Cell;
using bios::Position;

constexpr uint16_t kEnter = 0x1C0D, kSpace = 0x3920, kLetterA = 0x1E61, kEsc = 0x011B;

// Every byte and attribute somewhere, so that any cell written or restored wrongly shows.
Cell KnownCell(Position at) {
  return {static_cast<uint8_t>(at.row * 80 + at.column), static_cast<uint8_t>(at.row * 3 + at.column * 7)};
}

// The screen with the window over the known one: cleared area, frame, titles, text.
std::vector<Cell> ScreenWithWindow(const bios::HeadlessDisplay& before, const std::string& shownText) {
  std::vector<Cell> cells = before.cells();
  auto put = [&](int row, int column, uint8_t character) { cells[row * 80 + column] = {character, 0x4E}; };
  for (int row = 9; row <= 13; ++row)
    for (int column = 9; column <= 67; ++column) put(row, column, ' ');
  for (int column = 11; column <= 65; ++column) put(9, column, 0xCD), put(13, column, 0xCD);
  for (int row = 10; row <= 12; ++row) put(row, 10, 0xBA), put(row, 66, 0xBA);
  put(9, 10, 0xC9), put(9, 66, 0xBB), put(13, 10, 0xC8), put(13, 66, 0xBC);
  std::string title = " VIGNET CLIENT ", press = "Press ESC to exit";
  for (size_t i = 0; i < title.size(); ++i) put(9, 30 + int(i), title[i]);
  for (size_t i = 0; i < press.size(); ++i) put(13, 29 + int(i), press[i]);
  for (size_t i = 0; i < shownText.size(); ++i) put(11, 11 + int(i), shownText[i]);
  return cells;
}

class Vignetcd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay.running());
    bios::SetDisplay(&screen);
    screen.Fill(KnownCell);
    screen.MoveCursor(kCursor);
    screen.SetCursorShape(kShape);
    ASSERT_TRUE(vignetcd::StartUp());
    ASSERT_TRUE(server.connected());
  }
  void TearDown() override {
    ipxdos::RestartMachine();
    bios::SetDisplay(nullptr);
  }

  // Runs the driver's events (and so the event service routine) until it has taken a
  // packet, whatever became of it.
  static void RunDriverUntilAPacketIsTaken() {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end)
      if (ipxdos::ServiceEvents(20) > 0) return;
    ADD_FAILURE() << "no packet reached the driver";
  }

  // Sends an alert and runs the driver until the client has answered it (the window, if
  // any, is then closed again); waiting runs whenever the window waits for a key.
  std::optional<int> Alert(const std::string& text, std::function<void()> waiting = {}) {
    answerSeen.reset();
    screen.whenWaitingForKey = std::move(waiting);
    server.SendAlert(text);
    return RunDriverUntilAnswered();
  }

  std::optional<int> RunDriverUntilAnswered() {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!answerSeen && std::chrono::steady_clock::now() < end) {
      ipxdos::ServiceEvents(20);
      if (!answerSeen) answerSeen = server.Answer(10ms);
    }
    return answerSeen;
  }

  static constexpr Position kCursor{20, 5};
  static constexpr bios::CursorShape kShape{0x02, 0x05};
  test::LoopbackRelay relay;
  test::ServerSetting setting{relay.text()};
  bios::HeadlessDisplay screen;
  test::AlertServer server{relay.address()};
  std::optional<int> answerSeen;
};

struct WindowCase {
  std::string text, shown;
  friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << "alert text " << test::Escaped(c.text); }
};

class WindowCells : public Vignetcd, public ::testing::WithParamInterface<WindowCase> {};

// The answer comes first; the window is drawn cell for cell; Enter, Space and a letter
// change nothing; ESC puts back every cell, the cursor and its shape.
TEST_P(WindowCells, AnswerThenWindowThenEscRestoresEverything) {
  const std::vector<Cell> known = screen.cells();
  const std::vector<Cell> windowed = ScreenWithWindow(screen, GetParam().shown);
  int waits = 0;
  auto answer = Alert(GetParam().text, [&] {
    if (++waits == 1) {
      answerSeen = server.Answer(5s);
      EXPECT_EQ(answerSeen, 1) << "answered before the window waits";
      EXPECT_EQ(screen.cells(), windowed);
      screen.keys = {kEnter, kSpace, kLetterA};
      return;
    }
    EXPECT_EQ(screen.cells(), windowed) << "after Enter, Space and a letter";
    screen.keys = {kEsc};
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(screen.keysRead, 4);
  EXPECT_EQ(screen.cells(), known);
  EXPECT_EQ(screen.cursor(), kCursor);
  EXPECT_EQ(screen.cursorShape(), kShape);
}

INSTANTIATE_TEST_SUITE_P(Texts, WindowCells,
                         ::testing::Values(WindowCase{"Virus found on F:", "Virus found on F:"},
                                           WindowCase{"", ""},
                                           WindowCase{std::string(40, 'x') + std::string(40, 'y'),
                                                      std::string(40, 'x') + std::string(15, 'y')}));

// Bell, backspace, line feed and carriage return act as the teletype makes them act, as
// long as the cursor stays inside the frame; what would leave it is not written.
TEST_F(Vignetcd, ControlCharactersActInsideTheFrameOnly) {
  std::vector<Cell> inside;
  Alert("ab\bc\rd\ne\af\n\n\nX" + std::string(60, '-'), [&] { inside = screen.cells(); });
  ASSERT_FALSE(inside.empty());
  std::vector<Cell> windowed = ScreenWithWindow(screen, "");
  auto put = [&](int row, int column, char c) { windowed[row * 80 + column] = {uint8_t(c), 0x4E}; };
  put(11, 11, 'a'), put(11, 12, 'c'), put(11, 13, 'd');
  put(12, 14, 'e'), put(12, 15, 'f'), put(12, 16, 'X');
  for (int column = 17; column <= 65; ++column) put(12, column, '-');
  EXPECT_EQ(inside, windowed);
  EXPECT_EQ(screen.bells, 1);
}

struct ScreenCase {
  const char* name;
  int columns, rows;
  bool colour;
  friend void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }
};

class NotModeThree : public ::testing::TestWithParam<ScreenCase> {};

// A monochrome screen, or one too small for the window, is answered with 0 and left as it
// is; the listen is posted again, so the next alert is answered the same way.
TEST_P(NotModeThree, IsAnsweredZeroAndLeftUntouched) {
  test::LoopbackRelay relay;
  test::ServerSetting setting(relay.text());
  bios::HeadlessDisplay screen(GetParam().columns, GetParam().rows, GetParam().colour);
  bios::SetDisplay(&screen);
  screen.Fill([](Position at) { return Cell{uint8_t('A' + at.column % 26), 0x17}; });
  const auto known = screen.cells();
  ASSERT_TRUE(vignetcd::StartUp());
  test::AlertServer server(relay.address());
  for (const char* text : {"first", "second"}) {
    server.SendAlert(text);
    std::optional<int> answer;
    for (auto end = std::chrono::steady_clock::now() + 5s; !answer && std::chrono::steady_clock::now() < end;) {
      ipxdos::ServiceEvents(20);
      answer = server.Answer(10ms);
    }
    EXPECT_EQ(answer, 0) << text;
  }
  EXPECT_EQ(screen.cells(), known);
  EXPECT_EQ(screen.writes, 0);
  EXPECT_EQ(screen.keysRead, 0);
  ipxdos::RestartMachine();
  bios::SetDisplay(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screens, NotModeThree,
                         ::testing::Values(ScreenCase{"Monochrome", 80, 25, false}, ScreenCase{"Narrow", 79, 25, true},
                                           ScreenCase{"Short", 80, 24, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// No listen is posted while the window is up: an alert then is never received, not even
// after ESC. The listen is posted again after ESC: the next alert is answered and shown.
TEST_F(Vignetcd, SecondAlertDuringTheWindowIsLostOneAfterEscIsShown) {
  std::optional<int> answerDuringWindow;
  auto first = Alert("first", [&] {
    answerSeen = server.Answer(5s);
    server.SendAlert("during the window");
    RunDriverUntilAPacketIsTaken();  // the driver still runs while the window waits, as on the host
    answerDuringWindow = server.Answer(300ms);
  });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(answerDuringWindow, std::nullopt);
  EXPECT_EQ(server.Answer(300ms), std::nullopt) << "not received after ESC either";

  std::vector<Cell> shown;
  EXPECT_EQ(Alert("after ESC", [&] { shown = screen.cells(); }), 1);
  EXPECT_EQ(shown, ScreenWithWindow(screen, "after ESC"));
}

// A packet whose general code is not 1 is neither answered nor shown; the client keeps
// listening.
TEST_F(Vignetcd, OtherPacketsAreNotAnsweredAndTheListenStays) {
  bool waited = false;
  screen.whenWaitingForKey = [&] { waited = true; };
  server.SendFrame(test::RawFrame(alert::kClientGeneralPacket, std::string("1\0", 2), "\x01"));
  RunDriverUntilAPacketIsTaken();
  EXPECT_EQ(server.Answer(300ms), std::nullopt);
  EXPECT_FALSE(waited);
  EXPECT_EQ(screen.writes, 0);
  EXPECT_EQ(Alert("still listening"), 1);
}

}  // namespace
