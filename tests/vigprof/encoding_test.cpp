// vigprof's typed text in the locale's encoding, and its output to a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/challenge.h"
#include "core/password.h"
#include "tests/support/made_locale.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_locale.h"
#include "tests/support/temp_dir.h"

namespace {

// The text is taken by value, so the caller's string stays as it is whatever MakePasswordCode does
// with its first argument. The code comes back through the second.
std::string CodeOf(std::string oem) {
  std::string code;
  MakePasswordCode(oem, code);
  return code;
}

std::string ChallengeOf(const std::string& oem) {
  std::string challenge;
  MakeChallenge(oem, challenge);
  return challenge;
}

// The value of a record of a profile file.
std::string RecordOf(const std::string& file, const std::string& key) {
  // The search is not tied to the start of a line: the first "KEY." in the file counts, so the key
  // must not turn up earlier as the tail of a longer key or inside a value.
  std::size_t at = file.find(key + ".");
  if (at == std::string::npos) return "(none)";
  // Steps over the key and its dot: LAN_MSG_CMD has 11 characters, so the value starts 12 after
  // the match.
  at += key.size() + 1;
  // Without a line end, find gives npos, the length stays huge and substr cuts it at the end of
  // the file.
  return file.substr(at, file.find("\r\n", at) - at);
}

class VigprofEncoding : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine that cannot make the locale
    // reports a skip and not a failure.
    if (!latin1_.Made()) GTEST_SKIP() << "localedef cannot make " << latin1_.Name() << " (package locales)";
  }

  // vigprof in the made Latin-1 locale or in C.UTF-8.
  test::ProgramResult Vigprof(bool inLatin1, const std::vector<std::string>& args, const std::string& input = "") {
    // C.UTF-8 is set in both cases and the Latin-1 locale is laid over it only when asked for. The
    // guards go in reverse order, Latin-1 first, and only after the program has ended.
    test::ScopedLocale utf8("C.UTF-8");
    std::optional<test::InMadeLocale> latin1;
    if (inLatin1) latin1.emplace(latin1_);
    return test::RunProgram("vigprof", args, input);
  }

  test::MadeLocale latin1_{"de_DE", "ISO-8859-1"};
  test::TempDir dir_;
};

// The same words typed in Latin-1 give what the administrators make of them under UTF-8:
// the code of the password, the challenge, the command's bytes.
TEST_F(VigprofEncoding, Latin1TextIsTheAdministratorsCodePage437) {
  // The same word twice: ä and ö are 0x84 and 0x94 in code page 437 but 0xE4 and 0xF6 in Latin-1.
  const std::string oemPassword = "p\x84ssw\x94rd";
  const std::string newPassword = "p\xE4ssw\xF6rd\n";  // pässwörd in Latin-1
  dir_.Write("password.dat", CodeOf("Secret"));
  // passwd reads the old password and then the new one twice, a line each.
  test::ProgramResult set = Vigprof(true, {"passwd", "--dir", dir_.path()}, "Secret\n" + newPassword + newPassword);
  EXPECT_EQ(set.status, 0) << set.out << set.err;
  EXPECT_EQ(dir_.Read("password.dat").substr(0, 8), CodeOf(oemPassword).substr(0, 8));

  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // and the "e" of "straße" is one. The Latin-1 text below is split for the same reason.
  const std::string expected = ChallengeOf("caf\x82 stra\xE1" "e \xA4");
  for (bool inLatin1 : {true, false}) {
    SCOPED_TRACE(inLatin1 ? "Latin-1" : "UTF-8");
    std::string typed = inLatin1 ? "caf\xE9 stra\xDF" "e \xF1" : "café straße ñ";
    // In the UTF-8 round the password that was set as Latin-1 bytes is typed as UTF-8, ä as C3 A4
    // instead of E4.
    test::ProgramResult challenge =
        Vigprof(inLatin1, {"challenge", "--dir", dir_.path(), typed}, inLatin1 ? newPassword : "pässwörd\n");
    EXPECT_EQ(challenge.status, 0) << challenge.err;
    EXPECT_EQ(challenge.out, expected + "\n");
  }

  std::string profile = dir_.Path("c.prf");
  test::ProgramResult write = Vigprof(
      true, {"write", "--as", "guardd", "--master", "--dir", dir_.path(), "--command", "caf\xE9 \xFC", profile},
      newPassword);
  EXPECT_EQ(write.status, 0) << write.out << write.err;
  // In code page 437 é is 0x82 and ü is 0x81, so the typed bytes E9 20 FC must be stored as 82 20
  // 81.
  EXPECT_EQ(RecordOf(dir_.Read("c.prf"), "LAN_MSG_CMD"), "caf\x82 \x81");
}

// What code page 437 lacks, bytes of no text and control characters are refused by name,
// with the usage status, before anything is written.
TEST_F(VigprofEncoding, UnstorableTypedTextIsRefusedByName) {
  dir_.Write("password.dat", CodeOf("Secret"));
  const std::string profile = dir_.Path("r.prf");
  // The args leave out --dir, which the loop adds, and the message is what follows "vigprof: " on
  // standard error. E9 FF is no UTF-8, as FF never occurs in it. In Latin-1 the byte A4 is a
  // character, U+00A4, but one that the code page lacks.
  struct Case {
    bool inLatin1;
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } cases[] = {
      {false, {"passwd"}, "Secret\n€uro\n€uro\n", "the password holds '€' (U+20AC), which code page 437"},
      {false, {"challenge", "中"}, "Secret\n", "the challenge input holds '中' (U+4E2D), which code page 437"},
      {false, {"challenge", "x\xE9\xFFy"}, "Secret\n", "the challenge input is not text of the locale's encoding (UTF-8)"},
      {false, {"write", "--as", "guardw", "--master", "--command", "x\xE9\xFFy", profile}, "Secret\n",
       "--command is not text of the locale's encoding (UTF-8)"},
      {false, {"write", "--as", "admin", "--master", "--command", "NET\tSEND", profile}, "Secret\n",
       "--command holds the control character U+0009, which no administrator takes"},
      {true, {"write", "--as", "guardw", "--master", "--command", "x\x1B]2;T\x07", profile}, "Secret\n",
       "--command holds the control character U+001B"},
      {true, {"passwd"}, "Secret\n\xA4uro\n\xA4uro\n", "the password holds '\xA4' (U+00A4), which code page 437"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    // The directory goes in behind the verb, so {"challenge", "中"} runs as challenge --dir DIR 中.
    // Each case therefore needs its verb as the first argument.
    args.insert(args.begin() + 1, {"--dir", dir_.path()});
    test::ProgramResult r = Vigprof(c.inLatin1, args, c.input);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find("vigprof: " + c.message), std::string::npos) << r.err;
    // The passwd cases could only show a write here, the write cases only in r.prf, which nothing
    // creates beforehand. Both are checked for every case.
    EXPECT_EQ(dir_.Read("password.dat"), CodeOf("Secret"));
    EXPECT_FALSE(std::filesystem::exists(profile));
  }
}

// A profile's control bytes reach a pipe as they are and a terminal only made visible.
TEST_F(VigprofEncoding, ControlBytesReachATerminalOnlyMadeVisible) {
  // ESC ]2; up to BEL sets a terminal's title and ESC [2J clears its screen. The last two bytes
  // are é and ¢ in code page 437, while 0x9B is also the eight-bit form of ESC [.
  const std::string command = "NET SEND x\x1B]2;HACKED-TITLE\x07\x1B[2J \x82\x9B";
  const std::string profile =
      dir_.Write("p.prf", "AD_MASTER.1\r\nLAN_MSG_CMD." + command + "\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  // RunProgram collects the output, so vigprof has no terminal here. show turns 82 9B into UTF-8,
  // C3 A9 C2 A2, while records gives the stored bytes unchanged.
  test::ProgramResult piped = Vigprof(false, {"show", profile});
  EXPECT_NE(piped.out.find("LAN_MSG_CMD=NET SEND x\x1B]2;HACKED-TITLE\x07\x1B[2J \xC3\xA9\xC2\xA2\n"), std::string::npos);
  EXPECT_NE(Vigprof(false, {"records", profile}).out.find("LAN_MSG_CMD." + command + "\n"), std::string::npos);

  // Caret notation adds 0x40 to a control byte: 1B becomes ^[ and 07 becomes ^G. A high byte gets
  // M- and loses 0x80 first, so 82 gives 02 and then M-^B. The lines end in \r\n because the
  // terminal puts a carriage return before each line feed.
  struct Case {
    bool inLatin1;
    const char* verb;
    std::string line;
  } cases[] = {
      {false, "show", "LAN_MSG_CMD=NET SEND x^[]2;HACKED-TITLE^G^[[2J \xC3\xA9\xC2\xA2\r\n"},
      {true, "show", "LAN_MSG_CMD=NET SEND x^[]2;HACKED-TITLE^G^[[2J \xE9\xA2\r\n"},
      {false, "records", "LAN_MSG_CMD.NET SEND x^[]2;HACKED-TITLE^G^[[2J M-^BM-^[\r\n"},
      {true, "records", "LAN_MSG_CMD.NET SEND x^[]2;HACKED-TITLE^G^[[2J M-^BM-^[\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + (c.inLatin1 ? " in Latin-1" : " in UTF-8"));
    // script(1) runs vigprof on a terminal of its own and keeps what it wrote there.
    const std::string typescript = dir_.Path("typescript");
    // The profile is quoted for the shell that script starts, and the whole line is quoted again
    // below for the shell of std::system.
    const std::string line = std::string(VIGILOR_PROGRAM_DIR) + "/vigprof " + c.verb + " " + test::ShellQuote(profile);
    test::ScopedLocale utf8("C.UTF-8");
    std::optional<test::InMadeLocale> latin1;
    if (c.inLatin1) latin1.emplace(latin1_);
    // With -e script ends with the status of vigprof, so the check for 0 covers both. The timeout
    // kills a run that hangs after 20 seconds.
    std::string run = "timeout -s KILL 20 script -qec " + test::ShellQuote(line) + " " + test::ShellQuote(typescript) +
                      " <" + test::ShellQuote(dir_.Write("in", "")) + " >" + test::ShellQuote(dir_.Path("out")) + " 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::string written = dir_.Read("typescript");
    EXPECT_NE(written.find(c.line), std::string::npos) << written;
    // The whole typescript is searched, so an escape byte outside the command's line fails the
    // test too.
    EXPECT_EQ(written.find('\x1B'), std::string::npos);
    EXPECT_EQ(written.find('\x07'), std::string::npos);
  }
}

}  // namespace
