/*
 * Runs vigprof write in the manner of each administrator and checks the saved file, both output
 * streams and the exit status. The fixture sets up a program directory whose password is "Secret";
 * Write adds that directory to the arguments and feeds the answers on standard input, and the
 * result is read back through show, records, CheckStamp or the raw bytes. Tests of refusals
 * compare the profile's bytes before and after, since a refused save must leave the old file as it
 * was. Each run is a new process, so a changed password.dat takes effect with the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "core/crc_stamp.h"
#include "core/password.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// The tests compare this with what vigprof stores, which relies on the same text giving the same
// code in both processes.
std::string CodeOf(std::string text) {
  std::string code;
  MakePasswordCode(text, code);
  return code;
}

class VigprofWrite : public testing::Test {
 protected:
  void SetUp() override { programDir.Write("password.dat", CodeOf("Secret")); }

  // args is a copy, so the verb and directory put in front do not change a case's own list. The
  // input must bring its line ends, one for each answer.
  test::ProgramResult Write(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"write", "--dir", programDir.path()});
    return test::RunProgram("vigprof", args, input);
  }
  // Reading needs neither the program directory nor a password.
  test::ProgramResult Show(const std::string& as, const std::string& file) {
    return test::RunProgram("vigprof", {"show", "--as", as, file});
  }

  test::TempDir programDir;
  test::TempDir profiles;
};

TEST_F(VigprofWrite, EachAdministratorWritesANewProfileThatTheOthersRead) {
  // Three writers and three readers make nine pairs. Each writer gets a file of its own, so each
  // save creates a new profile.
  for (std::string as : {"guardw", "guardd", "admin"}) {
    std::string file = profiles.Path(as + ".prf");
    test::ProgramResult r = Write({"--as", as, "--user", "--set", "AD_ALLOW_STOP=0", "--set",
                                   "AD_SHOW_SEVEN_MONTHS=1", "--command", "NET SEND A.B", file},
                                  "Secret\n");
    ASSERT_EQ(r.status, 0) << as << ": " << r.out << r.err;
    // Everything before the last message, such as prompts, is skipped. If the message is missing,
    // rfind gives npos and substr throws, which fails the test. Only admin ends it without a full
    // stop.
    EXPECT_EQ(r.out.substr(r.out.rfind("Current settings saved")), as == "admin" ? "Current settings saved\n" : "Current settings saved.\n");
    // The seal is checked by the library directly, not only by vigprof's own show.
    EXPECT_EQ(CheckStamp(file), kStampDone);
    for (std::string reader : {"guardw", "guardd", "admin"}) {
      std::string shown = Show(reader, file).out;
      EXPECT_NE(shown.find("kind=user\n"), std::string::npos) << as << " read by " << reader;
      EXPECT_NE(shown.find("AD_ALLOW_STOP=0\n"), std::string::npos);
      EXPECT_NE(shown.find("AD_SHOW_SEVEN_MONTHS=1\n"), std::string::npos);
      EXPECT_NE(shown.find("LAN_MSG_CMD=NET SEND A.B\nstamp=valid\n"), std::string::npos);
    }
  }
}

// The DOS administrator reads a value by its first character and saves every flag as its
// dialog shows it; a flag it shows unset has no record.
TEST_F(VigprofWrite, DosSaveWritesEveryFlagAsItsDialogShowsIt) {
  // A 5 is not 1, so the dialog shows both of these flags as 0 and the save writes 0 for them,
  // though the command line names only AD_ALLOW_STOP. AD_ALLOW_ERASING has no record and gets
  // none.
  std::string file = profiles.Write("g.prf",
                                    "AD_MASTER.0\r\nAD_ALLOW_IGNORE.5\r\nAD_LIST_ALL_CHECKED_FILES.5\r\n"
                                    "ZZ_CRC.CRCVMARK1111111111111111\r\n");
  ASSERT_EQ(Write({"--as", "guardd", "--set", "AD_ALLOW_STOP=0", file}, "Secret\n").status, 0);
  std::string records = test::RunProgram("vigprof", {"records", file}).out;
  EXPECT_NE(records.find("AD_ALLOW_IGNORE.0\n"), std::string::npos);
  EXPECT_NE(records.find("AD_ALLOW_STOP.0\n"), std::string::npos);
  EXPECT_NE(records.find("AD_LIST_ALL_CHECKED_FILES.0\n"), std::string::npos);
  EXPECT_EQ(records.find("AD_ALLOW_ERASING"), std::string::npos);  // shown unset: no record
}

// The command line's UTF-8 goes into the profile in code page 437.
TEST_F(VigprofWrite, CommandIsStoredInTheOemCodePage) {
  std::string file = profiles.Path("c.prf");
  // The two UTF-8 bytes C3 A9 must become the single byte 82 in the file; show then turns it back.
  ASSERT_EQ(Write({"--as", "guardw", "--command", "NET SEND caf\xC3\xA9", file}, "Secret\n").status, 0);
  EXPECT_NE(profiles.Read("c.prf").find("LAN_MSG_CMD.NET SEND caf\x82\r\n"), std::string::npos);
  EXPECT_NE(Show("admin", file).out.find("LAN_MSG_CMD=NET SEND caf\xC3\xA9\n"), std::string::npos);
  // A character that the code page lacks is refused, not saved as "?".
  test::ProgramResult refused = Write({"--as", "guardw", "--command", "NET SEND 5 €", file}, "Secret\n");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("code page 437"), std::string::npos) << refused.err;
  // The refused run leaves the command of the earlier save in place.
  EXPECT_NE(profiles.Read("c.prf").find("LAN_MSG_CMD.NET SEND caf\x82\r\n"), std::string::npos);
}

TEST_F(VigprofWrite, RefusalsEndWithoutWriting) {
  std::string master = profiles.Path("m.prf");
  // This save has to give a master profile, because the --user and =unset cases below are refused
  // for that very reason.
  ASSERT_EQ(Write({"--as", "guardw", "--defaults", master}, "Secret\n").status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    // 1 means that the password was wrong or not given, 2 that the request itself was refused.
    int status;
    std::string out;  // the end of standard output; empty: nothing at all on it
    std::string err;  // the first line of standard error
  } cases[] = {
      {{"--as", "guardw", "--set", "AD_ALLOW_STOP=0", master}, "wrong\n", 1,
       "Invalid password\nCurrent settings could not be saved.\n", ""},
      {{"--as", "guardd", "--set", "AD_ALLOW_STOP=0", master}, "", 1, "", ""},
      {{"--as", "guardw", "--user", master}, "Secret\n", 2, "", "vigprof: the file is a master profile"},
      {{"--as", "guardw", "--set", "AD_ALLOW_STOP=unset", master}, "Secret\n", 2, "",
       "vigprof: --set AD_ALLOW_STOP=unset: a master profile sets every flag"},
      {{"--as", "guardw", "relative.prf"}, "Secret\n", 2, "Full path needs to be specified.\n", ""},
      {{"--as", "guardd", "a b.prf"}, "Secret\n", 2, "Blanks are illegal in file names.\n", ""},
      {{"--as", "admin", "--set", "NO_SUCH_KEY=1", master}, "Secret\n", 2, "",
       "vigprof: --set takes KEY=1, KEY=0 or KEY=unset with one of the twelve setting keys"},
      {{"--as", "guardx", master}, "", 2, "", "vigprof: --as takes guardw, guardd or admin"},
  };
  // Taken once, after the one good save, and compared after every case, so a case that wrote would
  // show up in its own round.
  std::string before = profiles.Read("m.prf");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    test::ProgramResult r = Write(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      // Compares the end of the output. The min keeps the start from going below zero: with 10
      // characters of output and 30 expected it is 10 - 10 = 0, and the short text fails as
      // unequal.
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.out.size())), c.out);
    }
    // Only the first line counts, as more text may follow the reason. Without a line end, find
    // gives npos and the whole text is compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_EQ(profiles.Read("m.prf"), before);
  }
}

// A command that holds a line end or Ctrl+Z would forge records or end the file: refused,
// as every control character that no administrator's field takes, by its code on standard
// error before the password is asked for.
TEST_F(VigprofWrite, CommandsThatWouldForgeRecordsAreRefused) {
  for (std::string as : {"guardw", "guardd", "admin"}) {
    std::string file = profiles.Path(as + ".prf");
    ASSERT_EQ(Write({"--as", as, "--master", file}, "Secret\n").status, 0);
    const std::string sealed = profiles.Read(as + ".prf");
    // Stored as it stands, the first command would end its record after "net send x" and leave
    // AD_ALLOW_STOP.0 as a line of its own, which reads as a setting.
    const std::pair<std::string, std::string> commands[] = {
        {"net send x\nAD_ALLOW_STOP.0\nX", "U+000A"}, {"net send x\rAD_ALLOW_STOP.0", "U+000D"},
        {"net send x\x1A", "U+001A"}};
    for (const auto& [command, code] : commands) {
      test::ProgramResult r = Write({"--as", as, "--master", "--command", command, file}, "Secret\n");
      EXPECT_EQ(r.status, 2) << as << ": " << r.out << r.err;
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                "vigprof: --command holds the control character " + code + ", which no administrator takes");
      // "Current settings saved" and "could not be saved" both contain this word, so its absence
      // shows that the run never got as far as saving.
      EXPECT_EQ(r.out.find("saved"), std::string::npos) << r.out;
      EXPECT_EQ(profiles.Read(as + ".prf"), sealed);
    }
  }
}

TEST_F(VigprofWrite, NewPasswordIsSetFirstWhenNoneIsSetUp) {
  // Replaces the fixture's password with the installation one, the state in which write asks for a
  // new password before it saves.
  programDir.Write("password.dat", CodeOf(vigilor::build::kInstallationPassword));
  std::string file = profiles.Path("n.prf");
  // The first answer is kMasterOldPassword and not the password whose code was just stored.
  // "Fresh" follows twice, to set and to repeat it, and no further answer is there for the save
  // itself.
  std::string input = std::string(vigilor::build::kMasterOldPassword) + "\nFresh\nFresh\n";
  test::ProgramResult r = Write({"--as", "guardw", file}, input);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(programDir.Read("password.dat"), CodeOf("Fresh"));
  // The profile saved in the same run already carries the new code.
  EXPECT_NE(profiles.Read("n.prf").find("AD_PASSWORD_STRING." + CodeOf("Fresh") + "\r\n"), std::string::npos);
}

TEST_F(VigprofWrite, ModifiedProfileIsSealedAgain) {
  std::string file = profiles.Path("t.prf");
  ASSERT_EQ(Write({"--as", "guardd", file}, "Secret\n").status, 0);
  std::string bytes = profiles.Read("t.prf");
  // 15 is the length of "AD_ALLOW_STOP.1", and the new text is as long, so a single byte changes
  // and the seal no longer fits. If a new guardd profile did not have the flag at 1, find would
  // give npos and replace would throw.
  bytes.replace(bytes.find("AD_ALLOW_STOP.1"), 15, "AD_ALLOW_STOP.0");
  profiles.Write("t.prf", bytes);
  test::ProgramResult r = Write({"--as", "guardd", file}, "Secret\n");
  EXPECT_EQ(r.status, 0);
  // Position 0 demands that this warning be the first thing printed, ahead of the rest of the
  // dialogue.
  EXPECT_EQ(r.out.rfind("The profile has been modified and can no longer be used by Vigilor. Save the "
                        "profile again to make it valid.\n", 0), 0u);
  EXPECT_EQ(CheckStamp(file), kStampDone);
  // Sealing again accepts the changed value: the flag stays 0 and does not go back to 1.
  EXPECT_NE(Show("guardd", file).out.find("AD_ALLOW_STOP=0\n"), std::string::npos);
}

// A new password that another program set counts at once: the old one no longer saves in
// any administrator's rules, and the profile then carries the new code.
TEST_F(VigprofWrite, APasswordSetByAnotherProgramCountsAtOnce) {
  const std::string file = profiles.Path("p.prf");
  ASSERT_EQ(Write({"--as", "guardd", "--master", file}, "Secret\n").status, 0);
  ASSERT_EQ(test::RunProgram("vigprof", {"passwd", "--dir", programDir.path()}, "Secret\nRenewed\nRenewed\n").status, 0);
  // Read after the password change. passwd leaves profiles alone, so this one still carries the
  // code of "Secret".
  const std::string before = profiles.Read("p.prf");
  for (const char* as : {"guardw", "guardd", "admin"}) {
    SCOPED_TRACE(as);
    // "Secret" fails although the profile itself still holds its code: the password is checked
    // against password.dat, not against the file being saved.
    EXPECT_EQ(Write({"--as", as, "--command", "old", file}, "Secret\n").status, 1);
    EXPECT_EQ(profiles.Read("p.prf"), before);
  }
  // The right password is enough to save a profile that carries the old code, and the save
  // replaces that code.
  ASSERT_EQ(Write({"--as", "guardd", "--command", "new", file}, "Renewed\n").status, 0);
  EXPECT_NE(profiles.Read("p.prf").find("AD_PASSWORD_STRING." + CodeOf("Renewed") + "\r\n"), std::string::npos);
}

}  // namespace
