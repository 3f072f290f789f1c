// The BIOS services on the headless screen, and the screen mirror of the terminal host:
// what it sends to the terminal brings the session's screen back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/bios/headless_display.h"
#include "platform/bios/screen_mirror.h"
#include "platform/bios/session_stream.h"
#include "platform/bios/typed_keys.h"
#include "tests/vignetcd/vterm_screen.h"

namespace {

using bios::Cell;
using bios::Position;
using bios::Registers;

struct ModeCase {
  int columns, rows;
  bool colour;
  uint8_t mode;
  friend void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.columns << "x" << c.rows << (c.colour ? " in colour" : " monochrome");
  }
};

class VideoMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VideoMode, FollowsColoursAndSize) {
  bios::HeadlessDisplay screen(GetParam().columns, GetParam().rows, GetParam().colour);
  bios::SetDisplay(&screen);
  Registers r;
  r.ah = bios::kGetVideoMode;
  bios::VideoInterrupt(r);
  EXPECT_EQ(r.al, GetParam().mode);
  EXPECT_EQ(r.ah, GetParam().columns);
  EXPECT_EQ(r.bh, 0);
  bios::SetDisplay(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screens, VideoMode,
                         ::testing::Values(ModeCase{80, 25, true, 3}, ModeCase{132, 50, true, 3},
                                           ModeCase{80, 25, false, 7}, ModeCase{79, 25, true, 1},
                                           ModeCase{80, 24, true, 1}));

class Services : public ::testing::Test {
 protected:
  void SetUp() override { bios::SetDisplay(&screen); }
  void TearDown() override { bios::SetDisplay(nullptr); }
  void Call(uint8_t function, Registers r = {}) {
    r.ah = function;
    bios::VideoInterrupt(r);
    last = r;
  }
  void At(int row, int column) {
    Registers r;
    r.dh = uint8_t(row), r.dl = uint8_t(column);
    Call(bios::kSetCursorPosition, r);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      Registers r;
      r.al = uint8_t(c);
      Call(bios::kTeletype, r);
    }
  }
  std::string Row(int row, int from, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += char(screen.at(row, from + i).character);
    return text;
  }
  bios::HeadlessDisplay screen{10, 4};
  Registers last;
};

// Teletype keeps each cell's attribute, wraps at the line's end and moves the screen up
// from the bottom line; bell, backspace, carriage return and line feed write no cell.
TEST_F(Services, TeletypeWritesKeepsAttributesWrapsAndScrolls) {
  screen.Fill([](Position at) { return Cell{'.', uint8_t(0x10 + at.row)}; });
  At(2, 6);
  Type("abc\bX\a");
  EXPECT_EQ(Row(2, 6, 4), "abX.");
  EXPECT_EQ(screen.at(2, 7).attribute, 0x12);
  EXPECT_EQ(screen.bells, 1);
  At(3, 8);
  Type("yz\rQ");
  EXPECT_EQ(Row(2, 0, 10), "........yz") << "moved up one line";
  EXPECT_EQ(Row(3, 0, 10), "Q         ");
  EXPECT_EQ(screen.at(3, 5).attribute, 0x13) << "the new line in the cursor cell's attribute";
  EXPECT_EQ(screen.cursor(), (Position{3, 1}));
}

TEST_F(Services, CellsCursorAndWindows) {
  screen.Fill([](Position at) { return Cell{uint8_t('a' + at.row * 10 + at.column), 0x07}; });
  Registers clear;
  clear.al = 0, clear.bh = 0x4E, clear.ch = 1, clear.cl = 2, clear.dh = 2, clear.dl = 5;
  Call(bios::kScrollUp, clear);
  EXPECT_EQ(Row(1, 0, 7), "kl    q");
  EXPECT_EQ(screen.at(2, 5), (Cell{' ', 0x4E}));
  EXPECT_EQ(screen.at(3, 3).character, 'a' + 33);

  At(0, 8);
  Registers write;
  write.al = '#', write.bl = 0x70, write.cl = 5;
  Call(bios::kWriteCell, write);
  EXPECT_EQ(Row(0, 7, 3), std::string(1, char('a' + 7)) + "##") << "cut at the line's end";
  EXPECT_EQ(screen.cursor(), (Position{0, 8})) << "writing does not move the cursor";
  Call(bios::kReadCell);
  EXPECT_EQ(last.al, '#');
  EXPECT_EQ(last.ah, 0x70);

  Registers shape;
  shape.ch = 0x20, shape.cl = 0x07;
  Call(bios::kSetCursorShape, shape);
  Call(bios::kGetCursor);
  EXPECT_EQ(last.dh, 0);
  EXPECT_EQ(last.dl, 8);
  EXPECT_EQ(last.ch, 0x20);
  EXPECT_EQ(last.cl, 0x07);
}

// A session screen with what the code page and the 16 colours cannot hold: 256 and
// true colours, bold, underline, reverse, wide and accented characters. Over it, cells
// are read, drawn over and written back as the alert window does; the terminal that got
// everything the mirror sent then shows what the session drew, its cursor where the
// session left it and its pen as the session set it.
TEST(ScreenMirror, WritingBackWhatWasReadRestoresTheSessionsScreenExactly) {
  std::string session = "\x1b[H\x1b[2J";
  for (int row = 0; row < 20; ++row)
    session += "\x1b[38;5;208mline " + std::to_string(row) + " \x1b[1;4mbold\x1b[0m \x1b[7mrev\x1b[27m " +
               "\x1b[38;2;10;200;30m\u00e9\u20ac\u4e2d\u6587\x1b[0m \x1b[44mblue\x1b[0m tail of the line\r\n";
  session += "\x1b[5;3H\x1b[32;1m";  // the session's cursor and pen when the window comes
  bios::ScreenMirror mirror(25, 80);
  test::VtermScreen terminal, reference;
  mirror.Feed(session);
  terminal.Feed(session);
  reference.Feed(session);

  std::vector<Cell> saved;
  for (int row = 9; row <= 13; ++row)
    for (int column = 8; column <= 67; ++column) saved.push_back(mirror.Read({row, column}));
  for (int row = 9; row <= 13; ++row)
    for (int column = 9; column <= 67; ++column) terminal.Feed(mirror.Draw({row, column}, {0xCD, 0x4E}));
  EXPECT_EQ(terminal.Describe(11, 20).substr(0, 7), "U+9552 ") << "the window's line drawn";
  terminal.Feed(mirror.MoveCursor({11, 11}));
  size_t next = 0;
  for (int row = 9; row <= 13; ++row)
    for (int column = 8; column <= 67; ++column) terminal.Feed(mirror.Draw({row, column}, saved[next++]));

  EXPECT_EQ(terminal.Cells(), reference.Cells());
  terminal.Feed(mirror.MoveCursor({4, 2}));
  EXPECT_EQ(terminal.Cursor().row, 4);
  EXPECT_EQ(terminal.Cursor().col, 2);
  terminal.Feed("Z");
  reference.Feed("Z");
  EXPECT_EQ(terminal.Describe(4, 2), reference.Describe(4, 2)) << "the session's pen";
}

// The session's screen painted anew from the mirror onto a terminal that shows something
// else (another program's lines, a screen of its own size): every cell, the cursor and the
// pen come back as the session left them.
TEST(ScreenMirror, RepaintingBringsTheSessionsScreenBackOnAnyScreen) {
  std::string session = "\x1b[H\x1b[2J";
  for (int row = 0; row < 20; ++row)
    session += "\x1b[38;5;208mline " + std::to_string(row) + " \x1b[1;4mbold\x1b[0m \x1b[44m   \x1b[K\x1b[0m" +
               "\x1b[38;2;10;200;30m\u00e9\u20ac\u4e2d\u6587\x1b[0m \x1b[7mrev\x1b[27m\x1b[" + std::to_string(60 + row) +
               "G\u4e2dend\r\n";
  session += "\x1b[5;3H\x1b[32;1m";
  bios::ScreenMirror mirror(25, 80);
  test::VtermScreen terminal, reference;
  mirror.Feed(session);
  reference.Feed(session);
  terminal.Feed("\x1b[31mSomething else\r\n$ fg\r\n\x1b[44m\x1b[2J");
  terminal.Feed(mirror.Repaint());
  EXPECT_EQ(terminal.Cells(), reference.Cells());
  EXPECT_EQ(terminal.Cursor().row, 4);
  EXPECT_EQ(terminal.Cursor().col, 2);
  terminal.Feed("Z");
  reference.Feed("Z");
  EXPECT_EQ(terminal.Describe(4, 2), reference.Describe(4, 2)) << "the session's pen";
}

// Made taller, the mirror brings back the lines that scrolled off its top, as a terminal
// does, and the cursor moves down with them; made shorter, it keeps them again.
TEST(ScreenMirror, ATallerScreenBringsBackTheLinesThatScrolledOff) {
  bios::ScreenMirror mirror(25, 80);
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(i) + "\r\n";
  mirror.Feed(lines + "$ ");
  mirror.Resize(32, 80);
  EXPECT_EQ(mirror.cursor(), (Position{31, 2}));
  EXPECT_EQ(mirror.Read({0, 6}).character, '9');
  EXPECT_EQ(mirror.Read({30, 5}).character, '9');
  EXPECT_EQ(mirror.Read({30, 6}).character, '9');
  mirror.Resize(25, 80);
  EXPECT_EQ(mirror.cursor(), (Position{24, 2}));
  mirror.Resize(32, 80);
  EXPECT_EQ(mirror.Read({0, 5}).character, '6');
}

// The text of a mirror's row, up to its last character.
std::string RowText(bios::ScreenMirror& mirror, int row) {
  std::string text;
  for (int column = 0; column < mirror.columns(); ++column) text += static_cast<char>(mirror.Read({row, column}).character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A new width rewraps the lines that wrapped (and only those), those kept above the screen
// too, and the screen shows the last rows, the cursor after its line's text; made as wide
// as before, the lines and the cursor are as they were.
TEST(ScreenMirror, ANewWidthRewrapsTheLinesThatWrapped) {
  bios::ScreenMirror mirror(25, 100);
  std::string output;
  for (int i = 0; i < 40; ++i) output += "L" + std::to_string(100 + i) + std::string(84, '-') + "\r\n";
  mirror.Feed(output + "short line\r\n$ ");
  EXPECT_FALSE(mirror.Resize(25, 100));
  mirror.Resize(25, 80);
  EXPECT_EQ(RowText(mirror, 24), "$");
  EXPECT_EQ(RowText(mirror, 23), "short line");
  EXPECT_EQ(RowText(mirror, 22), std::string(8, '-'));
  EXPECT_EQ(RowText(mirror, 21), "L139" + std::string(76, '-'));
  EXPECT_EQ(mirror.cursor(), (Position{24, 2}));
  mirror.Resize(25, 100);
  EXPECT_EQ(RowText(mirror, 22), "L139" + std::string(84, '-'));
  EXPECT_EQ(RowText(mirror, 23), "short line");
  EXPECT_EQ(RowText(mirror, 0), "L117" + std::string(84, '-')) << "the lines kept come back above";
  EXPECT_EQ(mirror.cursor(), (Position{24, 2}));
  mirror.Feed("typed");
  EXPECT_EQ(RowText(mirror, 24), "$ typed") << "the session writes on where it was";
}

}  // namespace

namespace {

struct StreamCase {
  const char* name;
  std::vector<std::string> pieces;   // the session's output, as it comes
  std::vector<std::string> given;    // what goes to the terminal after each piece
  bool insert = false, origin = false;
  int top = 0;
  std::string g0 = "B";
  int inUse = 0;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class Stream : public ::testing::TestWithParam<StreamCase> {};

// Output goes on up to the last place between two characters or sequences, the rest
// waits for what completes it; and the modes are those the output given out has set.
TEST_P(Stream, GivesOutWholePiecesAndKnowsTheModes) {
  bios::SessionStream stream(25);
  for (size_t i = 0; i < GetParam().pieces.size(); ++i) {
    EXPECT_EQ(stream.Take(GetParam().pieces[i]), GetParam().given[i]) << "piece " << i;
    EXPECT_TRUE(stream.atBoundary());
  }
  const auto& modes = stream.modes();
  EXPECT_EQ(modes.insert, GetParam().insert);
  EXPECT_EQ(modes.origin, GetParam().origin);
  EXPECT_EQ(modes.top, GetParam().top);
  EXPECT_EQ(modes.g0, GetParam().g0);
  EXPECT_EQ(modes.inUse, GetParam().inUse);
}

INSTANTIATE_TEST_SUITE_P(
    Output, Stream,
    ::testing::Values(
        StreamCase{"SplitSequence", {"abc\x1b[3", "1mRED"}, {"abc", "\x1b[31mRED"}},
        StreamCase{"SplitCharacter", {"caf\xc3", "\xa9!"}, {"caf", "\xc3\xa9!"}},
        StreamCase{"SplitTitle", {"\x1b]0;ti", "tle\x07x"}, {"", "\x1b]0;title\x07x"}},
        StreamCase{"TitleEndedByStringTerminator", {"\x1b]2;t\x1b", "\\y"}, {"", "\x1b]2;t\x1b\\y"}},
        StreamCase{"CancelledSequence", {"\x1b[3\x18z"}, {"\x1b[3\x18z"}},
        StreamCase{"DeviceStringEndsOnlyAtItsTerminator", {"\x1bPq\x1bx\x07\x18more", "\x1b\\z"},
                   {"", "\x1bPq\x1bx\x07\x18more\x1b\\z"}},
        StreamCase{"SingleShiftWaitsForItsCharacter", {"\x1bN", "a"}, {"", "\x1bNa"}},
        StreamCase{"InsertMode", {"\x1b[4h"}, {"\x1b[4h"}, true},
        StreamCase{"InsertModeOffInAList", {"\x1b[4h\x1b[20;4l"}, {"\x1b[4h\x1b[20;4l"}},
        StreamCase{"OriginModeAndRegion", {"\x1b[5;20r\x1b[?6h"}, {"\x1b[5;20r\x1b[?6h"}, false, true, 4},
        StreamCase{"RegionThatIsNone", {"\x1b[20;5r"}, {"\x1b[20;5r"}},
        StreamCase{"LineDrawingInG0", {"\x1b(0"}, {"\x1b(0"}, false, false, 0, "0"},
        StreamCase{"ShiftedOut", {"\x1b)0\x0e"}, {"\x1b)0\x0e"}, false, false, 0, "B", 1},
        StreamCase{"SavedAndRestoredWithTheCursor",
                   {"\x1b[?6h\x1b(0\x1b" "7\x1b[?6l\x1b(B\x1b" "8"},
                   {"\x1b[?6h\x1b(0\x1b" "7\x1b[?6l\x1b(B\x1b" "8"}, false, true, 0, "0"},
        StreamCase{"Reset", {"\x1b[4h\x1b[?6h\x1b(0\x1b" "c"}, {"\x1b[4h\x1b[?6h\x1b(0\x1b" "c"}},
        StreamCase{"SoftReset", {"\x1b[4h\x1b[3;9r\x1b[!p"}, {"\x1b[4h\x1b[3;9r\x1b[!p"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The host's own bytes: the modes it draws under, then the session's back with the cursor
// counted from the margins in origin mode.
TEST(Stream, DrawingModesAndTheSessionsBack) {
  bios::SessionStream stream(25);
  stream.Take("\x1b[4h\x1b[5;20r\x1b[?6h\x1b(0\x1b)0\x0e");
  EXPECT_EQ(stream.DrawingModes(), "\x1b[4l\x1b[?6l\x0f\x1b(B");
  EXPECT_EQ(stream.SessionModes(6, 2), "\x1b[?6h\x1b[3;3H\x1b(0\x0e\x1b[4h");
  EXPECT_EQ(stream.SessionModes(6, 79, "\x1b[0mX"), "\x1b[?6h\x1b[3;80H\x1b[0mX\x1b(0\x0e\x1b[4h")
      << "the character that the cursor waited behind, written again before insert mode is back";
  bios::SessionStream plain(25);
  EXPECT_EQ(plain.DrawingModes(), "");
  EXPECT_EQ(plain.SessionModes(6, 2), "\x1b[7;3H");
}

// A control string longer than is kept goes on as it comes; until it ends the output is
// inside it, and the host does not draw.
TEST(Stream, ALongControlStringGoesOnAsItComes) {
  bios::SessionStream stream(25);
  std::string picture = "\x1bPq" + std::string(bios::SessionStream::kLongestKept + 1, '#');
  EXPECT_EQ(stream.Take(picture), picture);
  EXPECT_FALSE(stream.atBoundary());
  EXPECT_EQ(stream.Take("#\x1b\\"), "#\x1b\\");
  EXPECT_TRUE(stream.atBoundary());
}

// The host cancels a long string to draw: the terminal and the mirror are then between two
// sequences, and the rest of the string never goes out, however it ends and however its
// end comes in pieces (a device control string only at ESC \); what follows it does.
TEST(Stream, ACancelledStringIsDroppedUpToItsEnd) {
  const std::string longest(bios::SessionStream::kLongestKept + 1, 'q');
  const std::pair<std::string, std::vector<std::pair<std::string, std::string>>> cases[] = {
      {"\x1bP" + longest, {{"qq\x1b", ""}, {"\\after", "after"}}},
      {"\x1b]0;" + longest, {{"tail\x07z", "z"}}},
      {"\x1b]0;" + longest, {{"qq\x1b[31mX", "\x1b[31mX"}}},
      {"\x1b_" + longest, {{"q\x18y", "y"}}},
      {"\x1bP" + longest, {{"q\x1b[31mX\x07\x18\x1b", ""}, {"x\x1b\x1b\\y", "y"}}},
  };
  for (const auto& [start, pieces] : cases) {
    bios::SessionStream stream(25);
    EXPECT_EQ(stream.Take(start), start);
    ASSERT_FALSE(stream.atBoundary());
    EXPECT_EQ(stream.Cancel(), "\x18\x1b\\");
    EXPECT_TRUE(stream.atBoundary());
    for (const auto& [piece, given] : pieces) EXPECT_EQ(stream.Take(piece), given) << ::testing::PrintToString(piece);
    EXPECT_TRUE(stream.atBoundary());
  }
  bios::SessionStream between(25);
  between.Take("text");
  EXPECT_EQ(between.Cancel(), "") << "nothing to cancel";
}

// What the session has set that another program does not expect, put back to a terminal's
// first state and set again; the screen switches are not among them.
TEST(Stream, ModesGivenBackAndSetAgain) {
  bios::SessionStream stream(25);
  stream.Take("\x1b[?1h\x1b=\x1b[?2004h\x1b[?25l\x1b[?1049h\x1b[3;20r\x1b[?1000h\x1b[?1000l");
  EXPECT_EQ(stream.FirstModes(), "\x1b[?1l\x1b[?25h\x1b[?2004l\x1b>\x1b[r");
  EXPECT_EQ(stream.ModesSet(), "\x1b[3;20r\x1b[?1h\x1b[?25l\x1b[?1000l\x1b[?2004h\x1b=");
  stream.Take("\x1b" "c");
  EXPECT_EQ(stream.FirstModes(), "");
  EXPECT_EQ(stream.ModesSet(), "");
}

struct KeyCase {
  std::string bytes;
  bool final;
  size_t length;
};

// One key at a time: a character, a key's sequence, Alt and a character, or ESC alone in
// front of a control character.
TEST(TypedKeys, FirstKeyLength) {
  const KeyCase cases[] = {
      {"a", false, 1},         {"\xc3\xa9x", false, 2},   {"\xc3", false, 0},       {"\xc3", true, 1},
      {"\x1b", false, 0},      {"\x1b", true, 1},         {"\x1b\x1b", false, 1},   {"\x1bxyz", false, 2},
      {"\x1b\xc3\xa9", false, 3}, {"\x1b\xc3", false, 0},   {"\x1b\r", false, 1},
      {"\x1b[A", false, 3},    {"\x1b[27u", false, 5},    {"\x1b[1;5", false, 0},   {"\x1b[1;5", true, 1},
      {"\x1bOP", false, 3},    {"\x1bO", false, 0},       {"\x1b[<0;3;4M", false, 9}, {"\x1b[\x1b", false, 1},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(bios::FirstKeyLength(c.bytes, c.final), c.length) << ::testing::PrintToString(c.bytes);
}

}  // namespace

namespace {

// The mirror knows when the cursor waits at a row's end to wrap: after a character that
// reached the end, until the cursor moves; not after an erase, nor one column short.
TEST(Mirror, KnowsWhenTheCursorWaitsToWrap) {
  const std::pair<std::string, bool> cases[] = {
      {"\x1b[1;76HABCDE", true},        {"\x1b[1;76HABCD", false},    {"\x1b[1;76HABCDEF", false},
      {"\x1b[1;79H\xe4\xb8\xad", true}, {"\x1b[1;80HX\x1b[0m", true}, {"\x1b[1;80HX\x1b[2;1H", false},
      {"\x1b[1;80H\x1b[K", false},      {"\x1b[1;80HX\r", false},
      {"\x1b[1;76HABCDE\x1b[m\x0f\x1b[39;49m\x1b[K", true},
      {"\x1b[25;1H" + std::string(80, '7') + "\x1b[K", true},
  };
  for (const auto& [bytes, waits] : cases) {
    bios::ScreenMirror mirror(25, 80);
    mirror.Feed(bytes);
    EXPECT_EQ(mirror.cursorWaitsToWrap(), waits) << ::testing::PrintToString(bytes);
  }
}

}  // namespace

// The host's UTF-8 as terminals of other encodings take it: the locale's 8-bit set, the
// line drawing set for frames, the session's own bytes on a plain ASCII terminal.
TEST(TerminalEncoding, HostBytesInTheTerminalsEncoding) {
  struct Case {
    const char* encoding;
    std::string host, terminal;
  } cases[] = {
      {"UTF-8", "\x1b[1;1H═é€", "\x1b[1;1H═é€"},
      {"ISO-8859-1", "\x1b[1;1H═é€", "\x1b[1;1H\x1b(0q\x1b(B\xE9?"},
      {"ANSI_X3.4-1968", "╝ café", "\x1b(0j\x1b(B café"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bios::TerminalEncoding::Of(c.encoding).ToTerminal(c.host), c.terminal) << c.encoding;
  }
  EXPECT_EQ(bios::TerminalEncoding::Of("ISO-8859-1").SessionToMirror("caf\xE9 \xFC\xDF"), "café üß");
  EXPECT_EQ(bios::TerminalEncoding::Of("UTF-8").SessionToMirror("caf\xC3\xA9"), "café");
}
