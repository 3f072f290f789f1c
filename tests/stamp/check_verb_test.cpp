// vigprof check, run as a script would run it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/crc_stamp.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs vigprof check as a child program on small profiles and compares its standard output, error
// output and exit status with exact expectations. Before each test the fixture writes four files
// into a fresh directory: one sealed, one altered after sealing, one with a marker but no computed
// seal, and one without a marker. The tests name these files through P, because the program prints
// each path as it was given.
class CheckVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string record = "AD_MASTER.1\r\nZZ_CRC.CRCVMARK1111111111111111\r\n";
    ASSERT_EQ(SetStamp(dir.Write("valid.vgp", record)), kStampDone);
    std::string changed = dir.Read("valid.vgp");
    // Index 10 is the 1 that ends "AD_MASTER.1". Turning it into 0 keeps the length and leaves the
    // seal as it was, so the stored sum no longer fits the contents.
    changed[10] = '0';
    dir.Write("changed.vgp", changed);
    dir.Write("unsealed.vgp", record);
    dir.Write("nomark.vgp", "AD_MASTER.1\r\n");
  }
  std::string P(const std::string& name) const { return dir.Path(name); }

  test::TempDir dir;
};

TEST_F(CheckVerbTest, OneLinePerFileAndTheWorstOutcomeAsExitStatus) {
  struct Line {
    std::string file;
    std::string verdict;
  };
  const struct {
    std::vector<Line> lines;
    int status;
  } cases[] = {
      {{{"valid.vgp", "valid"}}, 0},
      {{{"valid.vgp", "valid"}, {"changed.vgp", "modified"}, {"unsealed.vgp", "modified"}}, 1},
      {{{"changed.vgp", "modified"}, {"nomark.vgp", "error 5: no CRCVMARK seal in the file"},
        {"valid.vgp", "valid"}}, 2},
      {{{"missing.vgp", "error 3: cannot open the file"}}, 2},
  };
  // Expected lines follow argument order, not severity. In the third case the valid file comes
  // after an error 5 and must still get its line, while the status stays 2.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"check"};
    std::string expected;
    for (const Line& line : c.lines) {
      args.push_back(P(line.file));
      expected += P(line.file) + ": " + line.verdict + "\n";
    }
    test::ProgramResult r = test::RunProgram("vigprof", args);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, c.status) << expected;
    EXPECT_EQ(r.err, "");
  }
}

// Only plain files are checked: a pipe (whose open would wait for a writer), a device
// (which never ends) and a directory are refused at once, each with its reason.
TEST_F(CheckVerbTest, PipesDevicesAndDirectoriesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(P("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(P("folder"));
  dir.Device("device");
  std::vector<std::pair<std::string, std::string>> cases = {{"pipe", "a pipe or a device, not a profile"},
                                                            {"folder", "a directory, not a profile"},
                                                            {"device", "a pipe or a device, not a profile"}};
  for (const auto& [name, reason] : cases) {
    test::ProgramResult r = test::RunProgram("vigprof", {"check", P(name), P("valid.vgp")}, "", 20);
    EXPECT_EQ(r.out, P(name) + ": error 3: cannot open the file: " + reason + "\n" + P("valid.vgp") + ": valid\n");
    EXPECT_EQ(r.status, 2) << name;
  }
}

TEST_F(CheckVerbTest, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check"}, std::vector<std::string>{"check", "--all", P("valid.vgp")}}) {
    test::ProgramResult r = test::RunProgram("vigprof", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("vigprof: check"), std::string::npos) << r.err;
  }
  // After "--", "-x" counts as a file name. Status 2 also stands for a usage error, so the output
  // line tells the two apart.
  test::ProgramResult dashed = test::RunProgram("vigprof", {"check", "--", "-x"});
  EXPECT_EQ(dashed.out, "-x: error 3: cannot open the file\n");
  EXPECT_EQ(dashed.status, 2);
}

TEST_F(CheckVerbTest, CheckingChangesNothing) {
  const std::string before = dir.Read("valid.vgp");
  test::RunProgram("vigprof", {"check", P("valid.vgp")});
  EXPECT_EQ(dir.Read("valid.vgp"), before);
}

// A sealed file of four parts (the most vigprof check reads at the same time) with a
// second, older marker inside it.
std::string LargeSealedFile() {
  const std::size_t size = 4 * kStampMinimumPartSize + 1000;
  std::string file(size, '\0');
  for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<char>('a' + i * 7 % 23);
  const std::string older = "CRCVMARK2222222222222222", last = "ZZ_CRC.CRCVMARK1111111111111111\r\n";
  file.replace(size / 3, older.size(), older);
  file.replace(size - last.size(), last.size(), last);
  return file;
}

// A large file is checked in parts at the same time: sealed, it checks valid, and a byte
// changed in any of its quarters is seen.
TEST_F(CheckVerbTest, LargeFileCheckedInPartsGivesTheWholeFilesAnswer) {
  ASSERT_EQ(SetStamp(dir.Write("large.vgp", LargeSealedFile())), kStampDone);
  const std::string sealed = dir.Read("large.vgp");
  EXPECT_EQ(test::RunProgram("vigprof", {"check", P("large.vgp")}).out, P("large.vgp") + ": valid\n");
  const std::size_t size = sealed.size();
  for (std::size_t at : {std::size_t{5}, size / 4 + 1, size / 2 - 1, 3 * size / 4 + 9, size - 40}) {
    SCOPED_TRACE(at);
    std::string changed = sealed;
    changed[at] ^= 1;
    dir.Write("large.vgp", changed);
    test::ProgramResult r = test::RunProgram("vigprof", {"check", P("large.vgp")});
    EXPECT_EQ(r.out, P("large.vgp") + ": modified\n");
    EXPECT_EQ(r.status, 1);
  }
}

// Many files are checked by several threads at once, large ones in parts among them: the
// lines come in the order given, each with its file's own answer.
TEST_F(CheckVerbTest, ManyFilesGiveTheirLinesInTheOrderGiven) {
  ASSERT_EQ(SetStamp(dir.Write("large.vgp", LargeSealedFile())), kStampDone);
  std::filesystem::create_directory(P("folder"));
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"valid.vgp", "valid"}, {"changed.vgp", "modified"}, {"nomark.vgp", "error 5: no CRCVMARK seal in the file"},
      {"large.vgp", "valid"}, {"missing.vgp", "error 3: cannot open the file"},
      {"folder", "error 3: cannot open the file: a directory, not a profile"}, {"unsealed.vgp", "modified"}};
  std::vector<std::string> args = {"check"};
  std::string expected;
  for (std::size_t i = 0; i < 60; ++i) {
    // Each file in turn, in an order that does not repeat with the threads' count.
    const auto& [name, verdict] = kinds[(i * i + i / 7) % kinds.size()];
    args.push_back(P(name));
    expected += P(name) + ": " + verdict + "\n";
  }
  test::ProgramResult r = test::RunProgram("vigprof", args, "", 60);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
