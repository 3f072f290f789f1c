// What the terminal's bytes mean as keys and mouse events.
#include <gtest/gtest.h>

#include <vector>

#include "platform/tv/key_decoder.h"
#include "platform/tv/terminal_charset.h"
#include "tests/support/printers.h"

namespace {

// Checks the key decoder by feeding it terminal bytes and reading back reports until it has no
// more to give. The parameterised cases go through one helper that reduces the reports to a list
// of key codes, so a whole byte string is compared at once. The later tests drive the decoder by
// hand where the list would hide something: input split over two reads, the Alt state, answers to
// queries, mouse positions and 8-bit text. Each byte string or case gets a fresh decoder, since
// bytes and flags stay in it between calls.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<tv::ushort> keys;
  // GoogleTest finds this by argument-dependent lookup and prints a failing case with it; the
  // bytes go through Escaped because they hold control characters.
  friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name << ": " << test::Escaped(c.bytes); }
};

// Stands in the list of keys for a typed character that code page 437 lacks: no key,
// and the terminal backend rings the bell.
constexpr tv::ushort kNotInCodePage = 0xFFFF;

// With `final` true no more bytes will come, so a lone ESC is the Esc key and a half sequence is
// dropped. Reports that are neither a key press nor a missing character, such as a mouse event,
// leave no trace in the list.
std::vector<tv::ushort> Keys(const std::string& bytes, bool final = true) {
  tv::TKeyDecoder decoder;
  decoder.feed(bytes.data(), bytes.size());
  std::vector<tv::ushort> keys;
  tv::KeyReport report;
  while (decoder.next(report, final)) {
    if (report.event.what == tv::evKeyDown) keys.push_back(report.event.keyDown.keyCode);
    // Pushed into the same list as the keys, so a case also checks where among them the missing
    // character came.
    if (report.notInCodePage) keys.push_back(kNotInCodePage);
  }
  return keys;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheKeyCodes) { EXPECT_EQ(Keys(GetParam().bytes), GetParam().keys); }

// A key code has the scan code in its high byte and the character in its low one: "a" is 0x1E61,
// while Alt+F is 0x2100, with no character. Literals such as "\x1b" "f" are split because a hex
// escape would take the "f" as one more digit. The last argument turns each name into part of a
// test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeTest,
    ::testing::Values(
        DecodeCase{"letters", "aZ", {0x1E61, 0x2C5A}},
        DecodeCase{"enter_tab_backspace", "\r\t\x7f", {tv::kbEnter, tv::kbTab, tv::kbBack}},
        DecodeCase{"lone_escape", "\x1b", {tv::kbEsc}},
        DecodeCase{"function_keys_xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[21~",
                   {tv::kbF1, tv::kbF2, tv::kbF3, tv::kbF4, tv::kbF5, tv::kbF10}},
        DecodeCase{"function_keys_linux_console", "\x1b[[A\x1b[[E", {tv::kbF1, tv::kbF5}},
        DecodeCase{"function_keys_vt", "\x1b[11~\x1b[13~", {tv::kbF1, tv::kbF3}},
        DecodeCase{"arrows_and_paging", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[5~\x1b[6~\x1b[H\x1b[F",
                   {tv::kbUp, tv::kbDown, tv::kbRight, tv::kbLeft, tv::kbPgUp, tv::kbPgDn, tv::kbHome, tv::kbEnd}},
        DecodeCase{"control_arrows", "\x1b[1;5C\x1b[1;5D\x1b[5;5~", {tv::kbCtrlRight, tv::kbCtrlLeft, tv::kbCtrlPgUp}},
        DecodeCase{"shift_tab", "\x1b[Z", {tv::kbShiftTab}},
        DecodeCase{"alt_letters", "\x1b" "f\x1bP\x1bh", {0x2100, 0x1900, 0x2300}},
        DecodeCase{"utf8_to_code_page_437", "\xc3\xa9\xe2\x96\x91", {0x82, 0xB0}},
        DecodeCase{"character_outside_the_code_page", "\xe2\x82\xac" "a", {kNotInCodePage, 0x1E61}},
        DecodeCase{"each_character_outside_is_told", "o \xc3\xbc\xe2\x82\xac\xe4\xb8\xadx",
                   {0x186F, 0x3920, 0x81, kNotInCodePage, kNotInCodePage, 0x2D78}},
        DecodeCase{"kitty_character_outside_the_code_page", "\x1b[8364u", {kNotInCodePage}},
        DecodeCase{"kitty_keys_of_the_private_range_are_no_characters", "\x1b[57399u", {}},
        DecodeCase{"kitty_text_with_shift", "\x1b[97;2;65u", {0x1E41}},
        DecodeCase{"kitty_alt_letter", "\x1b[102;3u", {0x2100}},
        DecodeCase{"kitty_release_gives_nothing", "\x1b[97;1:3u\x1b[13u", {tv::kbEnter}},
        DecodeCase{"kitty_function_key_with_event_type", "\x1b[1;1:1P\x1b[1;1:3P", {tv::kbF1}},
        DecodeCase{"kitty_escape", "\x1b[27u", {tv::kbEsc}},
        DecodeCase{"broken_sequence_is_dropped", "\x1b[12", {}},
        DecodeCase{"huge_fields_do_not_overflow", "\x1b[99999999999999999999~\x1b[99999999999999999999;5u", {}},
        DecodeCase{"mouse_outside_the_screen_is_noise", "\x1b[<0;0;5M\x1b[<0;99999999999;0Ma", {0x1E61}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  tv::TKeyDecoder decoder;
  decoder.feed("\x1b[1", 3);
  tv::KeyReport report;
  // Not final: ESC [ 1 may still grow, so the decoder keeps the three bytes. With "5~" they make
  // ESC [ 15 ~, which is F5.
  EXPECT_FALSE(decoder.next(report, false));
  EXPECT_TRUE(decoder.incomplete());
  decoder.feed("5~", 2);
  ASSERT_TRUE(decoder.next(report, false));
  EXPECT_EQ(report.event.keyDown.keyCode, tv::kbF5);
}

// The modifier field is one plus a bit mask, so 3 means Alt (1 + 2), and ":3" after it marks a
// release. The release still carries the Alt modifier, yet it must report Alt as no longer held.
TEST(KeyDecoder, LoneAltPressAndReleaseOfTheKittyProtocol) {
  tv::TKeyDecoder decoder;
  std::string bytes = "\x1b[57443;3u\x1b[57443;3:3u";
  decoder.feed(bytes.data(), bytes.size());
  tv::KeyReport press, release;
  ASSERT_TRUE(decoder.next(press, true));
  EXPECT_EQ(press.event.what, tv::evNothing);
  EXPECT_TRUE(press.fromKeyboard);
  EXPECT_EQ(press.altHeld, true);
  ASSERT_TRUE(decoder.next(release, true));
  EXPECT_EQ(release.altHeld, false);
}

TEST(KeyDecoder, AnswersToTheStartUpQueries) {
  tv::TKeyDecoder decoder;
  std::string bytes = "\x1b[?0u\x1b[?62;22c";
  decoder.feed(bytes.data(), bytes.size());
  tv::KeyReport report;
  // The answers are used up inside next() without giving a report, so the two flags are read only
  // after this call.
  EXPECT_FALSE(decoder.next(report, true));
  EXPECT_TRUE(decoder.kittyAnswered());
  EXPECT_TRUE(decoder.deviceAttributesAnswered());
}

// `where` counts from zero, unlike the coordinates in the bytes.
struct MouseCase {
  std::string bytes;
  tv::ushort what;
  tv::TPoint where;
};

TEST(KeyDecoder, SgrMouseReports) {
  // SGR reports count columns and rows from 1, so 10;5 becomes {9, 4}. Adding 32 to the button
  // number marks motion, and the final letter tells a press (M) from a release (m).
  for (const MouseCase& c : {MouseCase{"\x1b[<0;10;5M", tv::evMouseDown, {9, 4}},
                             MouseCase{"\x1b[<32;11;5M", tv::evMouseMove, {10, 4}},
                             MouseCase{"\x1b[<0;11;5m", tv::evMouseUp, {10, 4}}}) {
    tv::TKeyDecoder decoder;
    decoder.feed(c.bytes.data(), c.bytes.size());
    tv::KeyReport report;
    ASSERT_TRUE(decoder.next(report, true)) << c.bytes;
    EXPECT_EQ(report.event.what, c.what);
    EXPECT_EQ(report.event.mouse.where, c.where);
    EXPECT_FALSE(report.fromKeyboard);
  }
}

}  // namespace

// A terminal without UTF-8 sends its locale's 8-bit set: each byte is a character, also
// when a pasted name comes in one read, and what code page 437 holds is shown in the set.
TEST(KeyDecoder, EightBitTerminalText) {
  const tv::TerminalCharset latin1 = tv::CharsetOf("ISO-8859-1");
  ASSERT_TRUE(latin1.eightBit);
  struct Case {
    std::string bytes;
    std::string characters;  // code page 437, 0xFF standing for a character it lacks
  } cases[] = {
      {"na\xEFve.prf", "na\x8Bve.prf"},
      {"Gr\xF6\xDF" "e.prf", "Gr\x94\xE1" "e.prf"},
      {"\xA4\x80x", "\xFF\xFFx"},  // ¤ and a C1 control: no key, the bell
  };
  for (const Case& c : cases) {
    tv::TKeyDecoder decoder;
    decoder.useEightBitSet(latin1.upper);
    decoder.feed(c.bytes.data(), c.bytes.size());
    std::string got;
    tv::KeyReport report;
    // Not final, yet each byte must come out at once: in UTF-8 0xEF would open a three-byte
    // character and the decoder would wait or swallow what follows.
    while (decoder.next(report, false)) {
      // The low byte of the key code is the character in code page 437.
      if (report.event.what == tv::evKeyDown) got.push_back(static_cast<char>(report.event.keyDown.keyCode & 0xFF));
      if (report.notInCodePage) got.push_back('\xFF');
    }
    EXPECT_EQ(got, c.characters) << test::Escaped(c.bytes);
  }
  // fromOem goes the other way, from a code page 437 byte to the terminal's own, with 0 where the
  // terminal's set has no such character.
  EXPECT_EQ(latin1.fromOem[0x82], 0xE9);  // é
  EXPECT_EQ(latin1.fromOem[0xE1], 0xDF);  // ß
  EXPECT_EQ(latin1.fromOem[0xCD], 0);     // ═ is drawn with the line drawing set
  // This is the formal name of plain ASCII, which has no upper half to map.
  EXPECT_FALSE(tv::CharsetOf("ANSI_X3.4-1968").eightBit);
}
