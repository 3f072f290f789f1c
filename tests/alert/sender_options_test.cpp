// vignet-send's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_locale.h"
#include "tools/vignet-send/sender.h"

namespace {

// Runs vignetsend::ParseOptions inside the test process and checks either the Options it fills in
// or the reason it gives for refusing. Each test hands its arguments to Parse, which puts the
// program name in front, as in argv, and supplies a throwaway string when the caller wants no
// error text. Only pointers are passed on, so strings given by c_str() must outlive the call.
// Refusals are matched by a part of their message, which ties each case to its own reason.
bool Parse(std::vector<const char*> arguments, vignetsend::Options* options, std::string* error = nullptr) {
  arguments.insert(arguments.begin(), "vignet-send");
  std::string ignored;
  return vignetsend::ParseOptions(static_cast<int>(arguments.size()), arguments.data(), options,
                                  error ? error : &ignored);
}

TEST(SenderOptions, DefaultsToEveryStationOnTheDosSocketForThreeSeconds) {
  vignetsend::Options options;
  ASSERT_TRUE(Parse({"Virus found"}, &options));
  EXPECT_EQ(options.text, "Virus found");
  EXPECT_EQ(options.socket, 0x8717);
  EXPECT_FALSE(options.to);
  EXPECT_EQ(options.wait, std::chrono::seconds(3));
  EXPECT_TRUE(options.servers.empty()) << "IPX_SERVER then";
}

TEST(SenderOptions, TakesEachOption) {
  vignetsend::Options options;
  // Options may precede the text in any order, and "--" ends them, so that "--text" is taken as
  // the alert text and not as an unknown option.
  ASSERT_TRUE(Parse({"--server", "host:99", "--socket", "0x8716", "--to", "7f0000013a5c", "--wait", "0.25",
                     "--server", "other", "--", "--text"},
                    &options));
  EXPECT_EQ(options.servers, (std::vector<std::string>{"host:99", "other"})) << "every --server, in order";
  EXPECT_EQ(options.socket, 0x8716);
  ASSERT_TRUE(options.to);
  EXPECT_EQ(*options.to, (ipx::Node{0x7F, 0, 0, 1, 0x3A, 0x5C}));
  EXPECT_EQ(options.wait, std::chrono::milliseconds(250));
  EXPECT_EQ(options.text, "--text");

  ASSERT_TRUE(Parse({"--expect", "12", "x"}, &options));
  EXPECT_EQ(options.expect, 12u);

  // The same Options is filled again, so "all" has to clear the destination the first call stored.
  // An empty text is accepted; only a missing one is refused.
  ASSERT_TRUE(Parse({"--to", "7F0000013A5C", "--to", "all", ""}, &options));
  EXPECT_FALSE(options.to) << "the last --to holds";
  EXPECT_EQ(options.text, "");
}

TEST(SenderOptions, RefusesWhatItCannotUse) {
  std::string longest(536, 'x'), tooLong(537, 'x');
  vignetsend::Options fits;
  EXPECT_TRUE(Parse({longest.c_str()}, &fits));
  // Options after the text count as extra arguments, hence "one argument" for a trailing --wait or
  // --server. 0x1234 is refused although it fits 16 bits. The refused nodes begin with FFFFFFFF or
  // with a byte from E0 to EF, which as the start of an IPv4 address means broadcast or multicast.
  struct Case { std::vector<const char*> arguments; const char* says; } cases[] = {
      {{}, "no alert TEXT"},
      {{"--wait", "1"}, "no alert TEXT"},
      {{"one", "two"}, "one argument"},
      {{"text", "--wait", "1"}, "one argument"},
      {{"--", }, "no TEXT"},
      {{"--socket", "0x0", "x"}, "socket"},
      {{"--socket", "0x10000", "x"}, "socket"},
      {{"--socket", "0x1234", "x"}, "socket"},
      {{"--socket", "87g7", "x"}, "socket"},
      {{"--to", "7F0000013A5", "x"}, "destination"},
      {{"--to", "everyone", "x"}, "destination"},
      {{"--to", "FFFFFFFF1234", "x"}, "is a broadcast or multicast node, not a station"},
      {{"--to", "FFFFFFFFFFFF", "x"}, "is a broadcast or multicast node"},
      {{"--to", "E00000011234", "x"}, "is a broadcast or multicast node"},
      {{"--to", "EFFFFFFA0001", "x"}, "is a broadcast or multicast node"},
      {{"--expect", "0", "x"}, "count of answers"},
      {{"--expect", "some", "x"}, "count of answers"},
      {{"--wait", "-1", "x"}, "wait"},
      {{"--wait", "soon", "x"}, "wait"},
      {{"--wait", "nan", "x"}, "wait"},
      {{"--wait", "3601", "x"}, "wait"},
      {{"--colour", "red", "x"}, "unknown option"},
      {{"x", "--server"}, "one argument"},
      {{"--server"}, "needs a value"},
      {{tooLong.c_str()}, "longer than 536"},
  };
  for (const Case& c : cases) {
    vignetsend::Options options;
    std::string error;
    EXPECT_FALSE(Parse(c.arguments, &options, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// The text is turned from the locale's encoding into the clients' code page 437; what that
// code page lacks, or bytes of no text, are refused with the reason; --bytes sends them as
// they are.
TEST(SenderOptions, TheTextGoesOutInCodePage437) {
  // The arguments below are UTF-8 literals and are decoded by the current locale, so it has to be
  // a UTF-8 one before Parse runs.
  test::ScopedLocale locale("C.UTF-8");
  // In code page 437 é is 0x82 and ═ is 0xCD, while € has no place in it. A lone 0xE9 opens a
  // UTF-8 sequence that never continues, so it is no text at all.
  struct Case {
    std::vector<const char*> arguments;
    const char* sent;  // nullptr: refused
    const char* says;
  } cases[] = {
      {{"Virus in café ═"}, "Virus in caf\x82 \xCD", ""},
      {{"--bytes", "caf\xC3\xA9 \xFF"}, "caf\xC3\xA9 \xFF", ""},
      {{"5 €"}, nullptr, "the alert TEXT holds \"€\" (U+20AC), which code page 437, the clients' character set, lacks; --bytes sends the bytes as given"},
      {{"caf\xE9"}, nullptr, "the alert TEXT is not UTF-8 text (the locale's encoding)"},
  };
  for (const Case& c : cases) {
    vignetsend::Options options;
    std::string error;
    EXPECT_EQ(Parse(c.arguments, &options, &error), c.sent != nullptr) << c.says;
    if (c.sent) {
      EXPECT_EQ(options.text, c.sent);
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
  // The limit of 536 counts bytes after the conversion; applied to the UTF-8 argument it would
  // refuse this text.
  std::string longest(536, '\x82');
  std::string accents;
  for (int i = 0; i < 536; ++i) accents += "é";  // 1072 bytes, 536 in the code page
  vignetsend::Options options;
  EXPECT_TRUE(Parse({accents.c_str()}, &options));
  EXPECT_EQ(options.text, longest);
}

}  // namespace
