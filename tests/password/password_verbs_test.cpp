// vigprof seal, passwd and challenge end to end: the built program with a temporary
// program directory and the passwords piped in, one per line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <string_view>

#include "build_settings.h"
#include "core/challenge.h"
#include "core/crc_stamp.h"
#include "tests/password/password_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"

namespace {

using test::FileState;
using test::RunProgram;

// Runs the built vigprof with passwords on its standard input and checks the exit status, the two
// output streams and the files left behind. A refused password prints its message and the verb
// reads on, so one input can hold several attempts; when the lines run out, the verb gives up with
// status 1. Status 0 means the work was done, and 2 means the arguments or the file were refused
// before a password counted. Expected codes and challenges come from the program's own functions,
// except for one fixed challenge that pins the value itself.
const char kSaved[] =
    "New password was saved and will be used in all the master profiles created from now on.\n";
// The ZZ_CRC record is where the seal goes. As written here the profile is unsealed, and
// CheckStamp is expected to answer kStampModified for it until seal has run.
const char kProfile[] = "AA_00.; Profile\r\nAD_MASTER.1\r\nZZ_CRC.CRCVMARK1111111111111111\r\n";

// Drops one final line end and returns what follows the last one left: "a\nb\n" gives "b". For a
// single line rfind finds nothing and returns npos, to which adding 1 gives 0, so the whole text
// comes back.
std::string LastLine(const std::string& out) {
  std::string text = out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Calls the same MakeChallenge that is under test elsewhere, so a comparison with it shows that
// vigprof passed on the right input, not that the challenge itself is right.
std::string ChallengeOf(const std::string& input) {
  std::string challenge;
  MakeChallenge(input, challenge);
  return challenge;
}

class PasswordVerbs : public test::PasswordDirectory {
 protected:
  // The --dir option goes before the operands, because an operand list may begin with "--", after
  // which "-x" is taken as text and not as an option.
  test::ProgramResult Run(const std::string& verb, const std::vector<std::string>& operands,
                          const std::string& input) {
    std::vector<std::string> args = {verb, "--dir", ProgramDirectory()};
    args.insert(args.end(), operands.begin(), operands.end());
    return RunProgram("vigprof", args, input);
  }
  // Profiles get a directory of their own, so that the program directory holds nothing but
  // password.dat.
  test::TempDir profiles_;
};

// An attempt takes three lines: the old password, the new one and its repetition. The row with six
// lines therefore fails once and then succeeds with status 0, while the row with two lines ends in
// the middle of an attempt and prints nothing.
TEST_F(PasswordVerbs, PasswdSetsTheNewPasswordByTheWindowsAdministratorsRules) {
  const std::string master = vigilor::build::kMasterOldPassword;
  struct Case {
    FileState file;
    std::string input, out;
    int status;
  } cases[] = {
      {FileState::Missing, test::Lower(master) + "\nFresh\n fresh \n", kSaved, 0},
      {FileState::Secret, "wrong\nFresh\nFresh\n", "Invalid old password.\n", 1},
      {FileState::Secret, "wrong\nFresh\nFresh\nsecret1\nFresh\nFRESH\n", std::string("Invalid old password.\n") + kSaved, 0},
      {FileState::Secret, "secret1\nFresh\nother\n", "The entries for the new password do not match.\n", 1},
      {FileState::Secret, "secret1\n" + test::Lower(test::kInstallationPassword) + "\n" + test::kInstallationPassword + "\n",
       "Cannot use the installation password as your password.\n", 1},
      {FileState::Missing, "secret1\nFresh\nFresh\n", "Cannot find file PASSWORD.DAT.\n", 1},
      {FileState::Secret, "\nFresh\nFresh\n", "The old password has to be specified.\n", 1},
      {FileState::Secret, "secret1\nFresh\n", "", 1},  // the input ends: cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Prepare(c.file);
    const std::string before = Snapshot();
    test::ProgramResult r = Run("passwd", {}, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Snapshot(), c.status == 0 ? test::Code("Fresh") : before);
  }
}

// A password.dat that cannot be written (here a file size limit) keeps the old code, and
// the failure is said as the Windows administrator says it.
TEST_F(PasswordVerbs, PasswdThatCannotWriteKeepsTheOldPassword) {
  Prepare(FileState::Secret);
  const std::string before = Snapshot();
  // The output is taken through pipes because a file size limit does not apply to them. The
  // message about the failed write can still arrive while password.dat cannot grow.
  int reported = test::RunWithFileSizeLimit(0, [&] {
    test::ProgramResult r = test::RunProgramThroughPipes(
        "vigprof", {"passwd", "--dir", ProgramDirectory()}, "secret1\nFresh\nFresh\n");
    return r.status == 1 && r.out == "Settings cannot be saved - please check your harddrive.\n";
  });
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PasswordVerbs, SealStampsOnlyAfterTheAdministratorsPassword) {
  struct Case {
    FileState file;
    std::string input, out;
    int status;
  } cases[] = {
      {FileState::Secret, " SECRET1\n", "Current settings saved.\n", 0},
      {FileState::Secret, "wrong\n", "Invalid password\nCurrent settings could not be saved.\n", 1},
      {FileState::Secret, "wrong\nsecret1\n", "Invalid password\nCurrent settings saved.\n", 0},
      {FileState::Secret, "", "Current settings could not be saved.\n", 1},
      // No password set up yet: the new-password dialog comes first, as on a Save.
      {FileState::Installation, test::Lower(test::kInstallationPassword) + "\nFresh\nFresh\n",
       std::string(kSaved) + "Current settings saved.\n", 0},
      {FileState::Missing, test::kMasterOldPassword + "\nFresh\nFresh\n", std::string(kSaved) + "Current settings saved.\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Prepare(c.file);
    // The profile is written afresh for each row, so a seal from an earlier row cannot make a
    // refused one look sealed.
    std::string profile = profiles_.Write("p.prf", kProfile);
    test::ProgramResult r = Run("seal", {profile}, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(CheckStamp(profile), c.status == 0 ? kStampDone : kStampModified);
    // Sealing has to replace characters in place: the profile must keep its length whether or not
    // it was sealed.
    EXPECT_EQ(profiles_.Read("p.prf").size(), std::string(kProfile).size());
  }
}

TEST_F(PasswordVerbs, SealReportsAFileItCannotStamp) {
  Prepare(FileState::Secret);
  std::string plain = profiles_.Write("plain.txt", "no seal record in this file at all\r\n");
  test::ProgramResult r = Run("seal", {plain}, "secret1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Settings cannot be saved - please check your harddrive.\n");
  EXPECT_EQ(r.err, "vigprof: " + plain + ": stamp status 5\n");

  // A missing file is refused before any password is asked for.
  test::ProgramResult missing = Run("seal", {profiles_.Path("none.prf")}, "secret1\n");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "vigprof: " + profiles_.Path("none.prf") + ": No such file or directory\n");
  // So is what is no plain file, at once: a directory, a pipe and a device of the test's own.
  std::vector<std::string> unsealable = {profiles_.path(), profiles_.Path("fifo"), profiles_.Device("zero")};
  ASSERT_EQ(::mkfifo(unsealable[1].c_str(), 0600), 0);
  for (const std::string& path : unsealable) {
    test::ProgramResult refused = Run("seal", {path}, "secret1\n");
    EXPECT_EQ(refused.status, 2) << path;
    EXPECT_EQ(refused.out, "") << path;
    EXPECT_EQ(refused.err, "vigprof: " + path + ": not a regular file (a pipe, a device or a directory)\n");
  }
}

TEST_F(PasswordVerbs, ChallengePrintsTheChallengeAsTheLastLine) {
  const std::string input = "2024/03/07";
  // Where no password is set up, the first typed line only brings the message that a new one is
  // needed, and the next three fill the new-password dialog. In the last row the bytes C3 A4
  // become the single byte 84. Its literal is split before "BC" because B and C are hex digits and
  // would otherwise be read as part of the escape.
  struct Case {
    FileState file;
    std::vector<std::string> operands;
    std::string typed, out;
    int status;
  } cases[] = {
      {FileState::Secret, {input}, "secret1\n", ChallengeOf(input) + "\n", 0},
      {FileState::Secret, {" 2024/03/07 "}, "wrong\nSecret1\n", "Invalid password\n" + ChallengeOf(input) + "\n", 0},
      {FileState::Secret, {input}, "wrong\n", "Invalid password\n", 1},
      {FileState::Secret, {input}, " \n", "The password has to be specified.\n", 1},
      {FileState::Secret, {"   "}, "secret1\n", "An input string needs to be specified\n", 1},
      {FileState::Installation, {input}, "anything\n" + test::kInstallationPassword + "\nFresh\nFresh\n",
       "A new password has to be specified.\n" + std::string(kSaved) + ChallengeOf(input) + "\n", 0},
      {FileState::Missing, {input}, "anything\n" + test::kMasterOldPassword + "\n",
       "A new password has to be specified.\n", 1},
      {FileState::Secret, {"--", "-x"}, "secret1\n", ChallengeOf("-x") + "\n", 0},
      // The terminal's UTF-8 is taken in code page 437, as the administrators keep text.
      {FileState::Secret, {"\xc3\xa4" "bc"}, "secret1\n", ChallengeOf("\x84" "BC") + "\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Prepare(c.file);
    test::ProgramResult r = Run("challenge", c.operands, c.typed);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
}

// The printed challenge under the default seed, worked out apart from this code.
TEST_F(PasswordVerbs, ChallengeOfTheDefaultSeedIsTheKnownOne) {
  // The challenge depends on the seed built in, so the fixed value holds only for this one. The
  // string_view makes the comparison go by characters and not by addresses.
  if (std::string_view(vigilor::build::kCrcSeed) != "ABCDEFGH") {
    GTEST_SKIP() << "the challenge was worked out apart from the code for the seed ABCDEFGH alone (the CRC "
                    "tests check it with that seed under every build)";
  }
  Prepare(FileState::Secret);
  test::ProgramResult r = Run("challenge", {" 2024/03/07 "}, "secret1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(LastLine(r.out), "E55AFCA2");
}

TEST_F(PasswordVerbs, ChallengeTakesTodaysDateByDefault) {
  Prepare(FileState::Secret);
  // The date is taken before and after the run, because midnight may pass in between; the
  // challenge of either day is accepted.
  std::string before = TodaysChallengeInput();
  test::ProgramResult r = Run("challenge", {}, "secret1\n");
  std::string after = TodaysChallengeInput();
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(LastLine(r.out) == ChallengeOf(before) || LastLine(r.out) == ChallengeOf(after)) << r.out;
}

TEST_F(PasswordVerbs, RefuseBadUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"passwd", "extra"}, "vigprof: passwd takes no operand\n"},
      {{"passwd", "--dir"}, "vigprof: passwd: --dir needs a DIR\n"},
      {{"seal"}, "vigprof: seal takes one FILE or more\n"},
      {{"seal", "a", "b"}, "vigprof: a: No such file or directory\nvigprof: b: No such file or directory\n"},
      {{"seal", "--force", "a"}, "vigprof: seal: unknown option '--force'\n"},
      {{"challenge", "a", "b"}, "vigprof: challenge takes at most one INPUT\n"},
      {{"challenge", "--dir", "/nonexistent/vigilor"}, "vigprof: challenge: --dir /nonexistent/vigilor is not a directory\n"},
  };
  for (const Case& c : cases) {
    test::ProgramResult r = RunProgram("vigprof", c.args, "secret1\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

}  // namespace
