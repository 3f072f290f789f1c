/*
 * Runs vigprof as a child process and checks the text and status that its records and show verbs
 * give for small hand-written profiles. Each test writes the bytes it needs into a temporary
 * directory of its own, passes the path to RunProgram and looks at status, standard output and
 * standard error separately, so no test depends on another. The refusals keep one rule: status 2,
 * the reason on standard error and nothing on standard output.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/core/profiles.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(VigprofRecords, PrintsTheStoresLinesAndNothingElse) {
  test::TempDir dir;
  // Four lines come out as two records: "no stop" has no dot and is dropped, the repeated
  // ad_master counts once, keys are put in upper case and sorted, and the value "Yes" keeps its
  // case.
  std::string path = dir.Write("p.prf", "zz_crc.X\r\nno stop\r\nad_master.Yes\r\nad_master.Yes\r\n");
  test::ProgramResult r = test::RunProgram("vigprof", {"records", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "AD_MASTER.Yes\nZZ_CRC.X\n");
  EXPECT_EQ(r.err, "");
}

TEST(VigprofShow, PrintsWhatEachDialogShows) {
  test::TempDir dir;
  // The odd values tell the administrators apart. Without --as, "1x" and " 1" both show as 1,
  // while guardd goes by the first character, a blank in " 1", and shows 0.
  std::string path = dir.Write("u.prf",
                               "AD_MASTER.0\r\nAD_ALLOW_STOP.1x\r\nAD_ALLOW_IGNORE. 1\r\n"
                               "LAN_MSG_CMD.NET SEND A.B \x82\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  test::ProgramResult w = test::RunProgram("vigprof", {"show", path});
  test::ProgramResult d = test::RunProgram("vigprof", {"show", "--as", "guardd", path});
  ASSERT_EQ(w.status, 0);
  ASSERT_EQ(d.status, 0);
  // Cuts the output after the AD_ALLOW_STOP line. If that key were missing, both finds would give
  // npos, npos + 1 is 0, and the empty string would fail the comparison.
  EXPECT_EQ(w.out.substr(0, w.out.find('\n', w.out.find("AD_ALLOW_STOP")) + 1),
            "kind=user\nAD_ALLOW_DISINFECTION=unset\nAD_ALLOW_ERASING=unset\n"
            "AD_ALLOW_IGNORE=1\nAD_ALLOW_STOP=1\n");
  EXPECT_NE(d.out.find("AD_ALLOW_IGNORE=0\n"), std::string::npos);
  // The command is shown in the terminal's characters (code page 437's 0x82 is é).
  EXPECT_NE(w.out.find("AD_SHOW_SEVEN_MONTHS=unset\nLAN_MSG_CMD=NET SEND A.B \xC3\xA9\nstamp=modified\n"),
            std::string::npos);
  // Each administrator refuses a file without the seal record, in its own words.
  std::string unsealed = dir.Write("n.prf", "AD_MASTER.1\r\n");
  // The texts are compared whole, so the full stop that admin leaves out matters.
  struct Refusal {
    const char* as;
    std::string text;
  } refusals[] = {{"guardw", "File is not a valid profile."},
                  {"guardd", "File format is invalid."},
                  {"admin", "File is not a valid profile"}};
  for (const Refusal& r : refusals) {
    test::ProgramResult refused = test::RunProgram("vigprof", {"show", "--as", r.as, unsealed});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "vigprof: " + unsealed + ": " + r.text + "\n");
    EXPECT_EQ(refused.out, "");
  }
  test::ProgramResult a;
  // The seal has the right form but does not match the contents, so the file is shown with
  // stamp=modified and not refused.
  std::string sealed = dir.Write("s.prf", "AD_MASTER.1\r\nAD_ALLOW_STOP. 1\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  a = test::RunProgram("vigprof", {"show", "--as", "admin", sealed});
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.out.find("kind=master\n"), std::string::npos);
  EXPECT_NE(a.out.find("AD_ALLOW_STOP=1\n"), std::string::npos);  // not a value: the default
  EXPECT_NE(a.out.find("stamp=modified\n"), std::string::npos);
}

TEST(VigprofShow, RefusesBadUsageAndUnreadableFiles) {
  test::TempDir dir;
  // err is only the beginning of the expected message. An unreadable directory is reported in the
  // administrator's own words, without the "vigprof: " prefix.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"show", dir.Path("missing")}, "vigprof: " + dir.Path("missing") + ": No such file or directory\n"},
      {{"show", dir.path()}, "Cannot open profile file " + dir.path() + " for input: Permission denied\n"},
      {{"show", "--as", "guardd", dir.path()}, "Cannot open file " + dir.path() + " for input: Permission denied\n"},
      {{"show", "--as", "guardx", "f"}, "vigprof: --as takes guardw, guardd or admin\n"},
      {{"records"}, "vigprof: records takes one FILE\n"},
      {{"frobnicate"}, "vigprof: unknown verb 'frobnicate'\n"},
  };
  for (const Case& c : cases) {
    test::ProgramResult r = test::RunProgram("vigprof", c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(test::RunProgram("vigprof", {"--help"}).status, 0);
}

// A file of more records than a profile holds: refused whole with the reason and status 2 by
// records and by show as each administrator, never printed cut short.
TEST(VigprofRecords, AFileOfMoreRecordsThanAProfileHoldsIsRefusedWithStatus2) {
  test::TempDir dir;
  std::string lines;
  // Counting from 0 to 32767 inclusive gives 32,768 different keys, one more than the limit even
  // before the seal. They must differ, since a repeated record counts once.
  for (int i = 0; i <= 32767; ++i) lines += "R" + std::to_string(i) + ".1\r\n";
  const std::string path = dir.Write("many.prf", lines + "ZZ_CRC.CRCVMARK1111111111111111\r\n");
  const std::string refusal =
      "vigprof: " + path + ": File is too large for a profile (more than 32,767 records or 16 MiB)";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"records", path}, std::vector<std::string>{"show", path},
        std::vector<std::string>{"show", "--as", "guardd", path}, std::vector<std::string>{"show", "--as", "admin", path}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    test::ProgramResult r = test::RunProgram("vigprof", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, refusal.size()), refusal);
  }
}

}  // namespace
