// The password code: trimming, upper-casing, the CRC, and the numeric comparison with a
// stored code.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "core/challenge.h"
#include "core/password.h"
#include "tests/support/table_failure.h"

namespace {

// Follows a password from typed text to stored code: blanks trimmed, letters upper-cased, a CRC
// taken and written as eight hexadecimal digits, which CodeMatches later compares as a number.
// Challenges take the same path with the date as input, so both share their known values and their
// behaviour when no CRC table can be built. CodeOf takes its text by value because
// MakePasswordCode changes the string it is given.
std::string CodeOf(std::string text) {
  std::string code;
  EXPECT_EQ(MakePasswordCode(text, code), kCodeOk);
  return code;
}

bool IsUpperHexCode(const std::string& code) {
  return code.size() == 8 && code.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(TrimBlanks, RemovesOnlyLeadingAndTrailingBlanks) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"  two words  ", "two words"}, {"plain", "plain"}, {"     ", ""}, {"", ""},
      {"\tTab ", "\tTab"},  // only the blank is trimmed
      {" x", "x"},          {"x ", "x"},
  };
  for (Case c : cases) {
    // The trimming works in place and returns the new length, so a copy is trimmed and the
    // original stays for the failure message.
    std::string text = c.text;
    EXPECT_EQ(TrimBlanks(text), c.trimmed.size()) << '"' << c.text << '"';
    EXPECT_EQ(text, c.trimmed);
  }
}

TEST(PasswordCode, OnePasswordOneCodeWhateverItsCaseAndSurroundingBlanks) {
  std::string code = CodeOf("Secret1");
  EXPECT_TRUE(IsUpperHexCode(code)) << code;
  for (const char* spelling : {"secret1", "SECRET1", "  Secret1 ", " sEcReT1"}) {
    EXPECT_EQ(CodeOf(spelling), code) << spelling;
  }
  EXPECT_NE(CodeOf("Secret2"), code);
  EXPECT_NE(CodeOf("Sec ret1"), code) << "an inner blank is part of the password";
}

TEST(PasswordCode, TrimsAndUpperCasesTheTextInPlaceAndNothingElse) {
  // The bytes 0x81 and 0xE1 are outside ASCII and must pass unchanged, whatever letters a code
  // page makes of them. The escapes end where they should because neither n nor a blank is a
  // hexadecimal digit.
  std::string text = "  k\x81nig-\xe1 ok ";
  std::string code;
  ASSERT_EQ(MakePasswordCode(text, code), kCodeOk);
  EXPECT_EQ(text, "K\x81NIG-\xe1 OK") << "only the letters a to z change";
}

TEST(PasswordCode, IndependentCheckValuesOfTheDefaultSeed) {
  // The expected values below hold for this one seed, so a build with another seed skips them.
  if (std::string_view(vigilor::build::kCrcSeed) != "ABCDEFGH") {
    GTEST_SKIP() << "the values were worked out apart from the code for the seed ABCDEFGH alone (the CRC "
                    "tests check them with that seed under every build)";
  }
  EXPECT_EQ(CodeOf("KOTRY"), "FCCDC2D4");
  EXPECT_EQ(CodeOf("ZUDEL"), "28A9D024");
  EXPECT_EQ(CodeOf("2024/03/07"), "E55AFCA2");
  std::string challenge;
  EXPECT_EQ(MakeChallenge(" 2024/03/07  ", challenge), kCodeOk);
  EXPECT_EQ(challenge, "E55AFCA2");
}

TEST(CodeMatches, ComparesTheFirstEightStoredCharactersAsANumber) {
  const std::string code = CodeOf("Secret1");
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Exactly eight hexadecimal digits must lead the stored text. Seven digits plus Z fail, and so
  // does a leading blank, which shifts the last digit out of the eight characters.
  struct Case {
    std::string stored;
    int status;
  } cases[] = {
      {code, kCodeOk},
      {lower, kCodeOk},                       // lower-case digits are the same number
      {code + "\r\n", kCodeOk},               // only the first 8 characters count
      {code + "junk", kCodeOk},
      {code.substr(0, 7), kCodesDiffer},      // fewer than 8 characters
      {code.substr(0, 7) + "Z", kCodesDiffer},  // not a hexadecimal number
      {" " + code.substr(0, 7), kCodesDiffer},
      {"", kCodesDiffer},
      {"        ", kCodesDiffer},
      {CodeOf("other"), kCodesDiffer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeMatches("  secret1 ", c.stored), c.status) << '"' << c.stored << '"';
  }
}

TEST(PasswordCode, WithoutACrcTableTheCodeIsZerosAndNothingMatches) {
  // Made before tables begin to fail, so the later mismatch comes from the missing table and not
  // from a wrong stored code.
  const std::string code = CodeOf("Secret1");
  test::CrcTablesFail noTable;
  std::string text = "Secret1";
  // Starts with other text to show that the failure overwrites it with zeros and does not leave it
  // as it was.
  std::string made = "unchanged";
  EXPECT_EQ(MakePasswordCode(text, made), kCodeNoTable);
  EXPECT_EQ(made, "00000000");
  EXPECT_EQ(CodeMatches("Secret1", code), kCodeNoTable);
  std::string challenge;
  EXPECT_EQ(MakeChallenge("2024/03/07", challenge), kCodeNoTable);
  EXPECT_EQ(challenge, "00000000");
}

TEST(ChallengeInput, IsTheDateAsYearMonthDayWithSlashes) {
  std::tm date{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March; month and day are padded to
  // two digits.
  date.tm_year = 2024 - 1900;
  date.tm_mon = 2;
  date.tm_mday = 7;
  EXPECT_EQ(ChallengeInputFor(date), "2024/03/07");
  date.tm_year = 1999 - 1900;
  date.tm_mon = 11;
  date.tm_mday = 31;
  EXPECT_EQ(ChallengeInputFor(date), "1999/12/31");

  // The clock is read on both sides of the call, so the test also holds when midnight passes in
  // between: today must match one of the two dates.
  std::time_t before = std::time(nullptr);
  std::string today = TodaysChallengeInput();
  std::time_t after = std::time(nullptr);
  EXPECT_TRUE(today == ChallengeInputFor(*std::localtime(&before)) ||
              today == ChallengeInputFor(*std::localtime(&after)))
      << today;
}

}  // namespace
