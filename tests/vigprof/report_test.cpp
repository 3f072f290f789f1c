// check -r and report over a directory of a site's profiles: the counts, and the JSON read
// back with a JSON parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/password.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

// Each line must be a whole JSON value by itself: json::parse throws on anything else, an empty
// line included, and that fails the test.
std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
  return objects;
}

// A site: two profiles sealed under the current password, two under the one before it
// (one of them since tampered with), one modified, a file without a seal, and a file that
// is no profile by its name.
class VigprofSite : public testing::Test {
 protected:
  // The order matters, since a profile carries the code of the password in force when it was
  // saved. The two stale files are written while "Old" counts, then passwd moves the site to
  // "New", and only then are the others saved. The tampering comes last, because a later save
  // would seal the file again.
  void SetUp() override {
    std::string text = "Old", code;
    MakePasswordCode(text, code);
    // The first password is put in place by writing its code directly, with no passwd run.
    programDir.Write("password.dat", code);
    std::filesystem::create_directories(site.Path("a/b"));
    ASSERT_EQ(Write({site.Path("a/stale1.prf"), site.Path("a/stale2.prf")}, "Old\n"), 0);
    // The answers are the old password, the new one and the new one again.
    ASSERT_EQ(test::RunProgram("vigprof", {"passwd", "--dir", programDir.path()}, "Old\nNew\nNew\n").status, 0);
    ASSERT_EQ(Write({site.Path("master.prf"), site.Path("a/b/ws1.PRF"), site.Path("a/b/ws2.prf")}, "New\n"), 0);
    // The line is added behind the seal and leaves it in place, so the file can still be read but
    // counts as modified. Its password code stays the old one, which makes it stale as well.
    site.Write("a/stale2.prf", site.Read("a/stale2.prf") + "AD_ALLOW_STOP.0\r\n");  // tampered
    site.Write("a/b/ws2.prf", site.Read("a/b/ws2.prf") + "X");
    // There is a ZZ_CRC record, but its value is no CRCVMARK seal, which gives error 5. Having no
    // password record either, the file is reported as "missing" in the password column.
    site.Write("a/broken.prf", "AD_MASTER.0\r\nZZ_CRC.nothing\r\n");
    site.Write("a/notes.txt", "not a profile\n");
  }
  // Saves all the files in one run with a single password line; the caller supplies the line end.
  // The status is returned for the caller to check.
  int Write(const std::vector<std::string>& files, const std::string& password) {
    std::vector<std::string> args = {"write", "--dir", programDir.path(), "--as", "guardw", "--master"};
    args.insert(args.end(), files.begin(), files.end());
    return test::RunProgram("vigprof", args, password, 60).status;
  }
  test::ProgramResult Vigprof(std::vector<std::string> args) { return test::RunProgram("vigprof", args, "", 60); }

  // The password file lives outside the site, so the walk over the site never meets it.
  test::TempDir programDir;
  test::TempDir site;
};

// A link to a profile counts as that profile; a link to a directory is not followed.
TEST_F(VigprofSite, CheckWalksTheDirectoryInAStableOrderWithASummary) {
  // A relative link is resolved from the directory it lies in, so this one in a/ leads to the
  // site's master.prf. The loop link leads from a/ back to the site itself, and following it would
  // list the same files over and over.
  std::filesystem::create_symlink("../master.prf", site.Path("a/link.prf"));
  std::filesystem::create_directory_symlink("..", site.Path("a/loop"));
  test::ProgramResult text = Vigprof({"check", "-r", site.path()});
  EXPECT_EQ(text.status, 2);
  const std::string root = site.path() + "/";
  // The order is that of the path's bytes: a/b/ws2.prf comes before a/broken.prf because "/" sorts
  // before "r". ws1.PRF shows that the ending counts in either case. check looks at the seal
  // alone, so stale1 is valid here, and the valid four are ws1, link, stale1 and master.
  EXPECT_EQ(text.out, root + "a/b/ws1.PRF: valid\n" + root + "a/b/ws2.prf: modified\n" + root +
                          "a/broken.prf: error 5: no CRCVMARK seal in the file\n" + root + "a/link.prf: valid\n" +
                          root + "a/stale1.prf: valid\n" + root + "a/stale2.prf: modified\n" + root +
                          "master.prf: valid\n" + "7 files: 4 valid, 2 modified, 1 errors\n");

  std::vector<json> objects = JsonLines(Vigprof({"check", "-r", "--json", site.path()}).out);
  // Seven files and the summary, which comes last.
  ASSERT_EQ(objects.size(), 8u);
  EXPECT_EQ(objects[1]["file"], root + "a/b/ws2.prf");
  EXPECT_EQ(objects[1]["stamp"], "modified");
  EXPECT_EQ(objects[2]["stamp"], "error");
  EXPECT_EQ(objects[2]["error"], 5);
  EXPECT_EQ(objects[7]["summary"], json({{"files", 7}, {"valid", 4}, {"modified", 2}, {"errors", 1}}));

  // Without -r a directory is an error of its own, as before.
  test::ProgramResult flat = Vigprof({"check", site.path()});
  EXPECT_EQ(flat.status, 2);
  EXPECT_EQ(flat.out, site.path() + ": error 3: cannot open the file: a directory, not a profile\n");
}

TEST_F(VigprofSite, ReportTellsTheStaleAndTheModified) {
  std::vector<json> objects = JsonLines(Vigprof({"report", "--dir", programDir.path(), "--json", site.path()}).out);
  // The links of the check test are not here, as each test gets its own site: six files and the
  // summary.
  ASSERT_EQ(objects.size(), 7u);
  struct Expected {
    std::string name, stamp, password;
  } expected[] = {{"a/b/ws1.PRF", "valid", "current"},  {"a/b/ws2.prf", "modified", "current"},
                  {"a/broken.prf", "error", "missing"}, {"a/stale1.prf", "valid", "stale"},
                  {"a/stale2.prf", "modified", "stale"}, {"master.prf", "valid", "current"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(objects[i]["file"], site.Path(expected[i].name));
    EXPECT_EQ(objects[i]["stamp"], expected[i].stamp);
    EXPECT_EQ(objects[i]["password"], expected[i].password);
    // Entry 2 is broken.prf, written by hand with AD_MASTER.0; the others were saved with
    // --master.
    EXPECT_EQ(objects[i]["kind"], i == 2 ? "user" : "master");
    EXPECT_EQ(objects[i]["size"], site.Read(expected[i].name).size());
    EXPECT_TRUE(objects[i]["time"].is_string());
  }
  // Two separate counts over the same six files: 3 valid + 2 modified + 1 error, and 3 current + 2
  // stale + 1 missing. ws2 is modified yet current, stale1 valid yet stale.
  EXPECT_EQ(objects[6]["summary"], json({{"files", 6}, {"valid", 3}, {"modified", 2}, {"errors", 1}, {"current", 3},
                                         {"stale", 2}, {"missing", 1}, {"unknown", 0}, {"listed", 6}}));

  // The filters: only the stale, only the modified (or in error), or either.
  struct Filter {
    std::vector<std::string> options;
    // Both options together give the union: two stale and three modified files make four, because
    // stale2 is in both sets and is listed once.
    std::vector<std::string> listed;
  } filters[] = {{{"--stale"}, {"a/stale1.prf", "a/stale2.prf"}},
                 {{"--modified"}, {"a/b/ws2.prf", "a/broken.prf", "a/stale2.prf"}},
                 {{"--stale", "--modified"}, {"a/b/ws2.prf", "a/broken.prf", "a/stale1.prf", "a/stale2.prf"}}};
  for (const Filter& f : filters) {
    SCOPED_TRACE(testing::PrintToString(f.options));
    std::vector<std::string> args = {"report", "--dir", programDir.path(), "--json"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    args.push_back(site.path());
    objects = JsonLines(Vigprof(args).out);
    // This must hold before the loop indexes the objects.
    ASSERT_EQ(objects.size(), f.listed.size() + 1);
    for (std::size_t i = 0; i < f.listed.size(); ++i) EXPECT_EQ(objects[i]["file"], site.Path(f.listed[i]));
    EXPECT_EQ(objects.back()["summary"]["listed"], f.listed.size());
    // A filter changes only what is listed; the summary still counts all six files.
    EXPECT_EQ(objects.back()["summary"]["files"], 6);
  }

  // Saved again in one run, the stale and the modified leave a clean report.
  ASSERT_EQ(Write({site.Path("a/stale1.prf"), site.Path("a/stale2.prf"), site.Path("a/b/ws2.prf")}, "New\n"), 0);
  // A byte copy of a valid profile is valid under another name too.
  site.Write("a/broken.prf", site.Read("master.prf"));
  test::ProgramResult clean = Vigprof({"report", "--dir", programDir.path(), site.path()});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find("6 files: 6 valid, 0 modified, 0 errors; password code 6 current, 0 stale"),
            std::string::npos) << clean.out;
}

TEST(VigprofJson, ShowAndRecordsGiveOneObjectALine) {
  test::TempDir dir;
  std::string path = dir.Write("u.prf", "AD_MASTER.0\r\nAD_ALLOW_STOP.0\r\nAD_ALLOW_IGNORE.1\r\n"
                                        "LAN_MSG_CMD.NET SEND caf\x82\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  json shown = json::parse(test::RunProgram("vigprof", {"show", "--json", path}).out);
  EXPECT_EQ(shown["file"], path);
  EXPECT_EQ(shown["kind"], "user");
  EXPECT_EQ(shown["settings"]["AD_ALLOW_STOP"], false);
  EXPECT_EQ(shown["settings"]["AD_ALLOW_IGNORE"], true);
  // A flag without a record is null, which keeps it apart from false. It is still present, so
  // settings has twelve entries although the file sets only two flags.
  EXPECT_TRUE(shown["settings"]["AD_ALLOW_ERASING"].is_null());
  EXPECT_EQ(shown["settings"].size(), 12u);
  EXPECT_EQ(shown["command"], "NET SEND caf\xC3\xA9");
  EXPECT_EQ(shown["stamp"], "modified");

  // Several files: each one's lines begin with its name, and one that is refused does not
  // keep the others from being shown.
  const std::string unsealed = dir.Write("n.prf", "AD_MASTER.1\r\n");
  test::ProgramResult several = test::RunProgram("vigprof", {"show", unsealed, path, "--json"});
  EXPECT_EQ(several.status, 2);
  EXPECT_EQ(several.err, "vigprof: " + unsealed + ": File is not a valid profile.\n");
  // Parsing the whole output as one value also proves that the refused file left nothing on
  // standard output.
  EXPECT_EQ(json::parse(several.out)["file"], path);
  test::ProgramResult text = test::RunProgram("vigprof", {"show", path, path});
  // rfind with position 0 can match only at the very start, so 0 means that the output begins with
  // this text. The file= line comes with several files; a single one starts at kind=.
  EXPECT_EQ(text.out.rfind("file=" + path + "\nkind=user\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("stamp=modified\nfile=" + path + "\nkind=user\n"), std::string::npos) << text.out;

  std::vector<json> records = JsonLines(test::RunProgram("vigprof", {"records", "--json", path}).out);
  ASSERT_EQ(records.size(), 5u);
  // Records are sorted by key, so AD_ALLOW_IGNORE is first although it stands third in the file.
  // JSON text is UTF-8, so the stored 0x82 appears as C3 A9, where plain records would give the
  // raw byte.
  EXPECT_EQ(records[0], json({{"key", "AD_ALLOW_IGNORE"}, {"value", "1"}}));
  EXPECT_EQ(records[3], json({{"key", "LAN_MSG_CMD"}, {"value", "NET SEND caf\xC3\xA9"}}));
  EXPECT_EQ(records[4]["value"], "CRCVMARK1111111111111111");
}

}  // namespace
