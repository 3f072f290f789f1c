// The packages are reproducible: built twice from this tree as it is (its last commit with the
// changes not yet committed), in two directories one after the other, each from a clone and
// a build tree of its own, under another umask, time zone, locale and clock, they are the
// same bytes, dated by the commit.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

using test::Output;
using test::Shell;
using test::ShellQuote;

std::string Git(const std::string& arguments) {
  return Output("git -C " + ShellQuote(VIGILOR_SOURCE_DIR) + " " + arguments + " 2>/dev/null");
}

// The tree's changes since its last commit, copied into a checkout of that commit: files
// changed or added (but not ignored) as they are now, files deleted taken away. A fault in
// the packaging that is not committed yet is then in what the test builds.
std::string CopyUncommittedChanges(const std::string& src) {
  const std::string tree = "git -C " + ShellQuote(VIGILOR_SOURCE_DIR) + " ls-files -z ";
  return "(" + tree + "--modified --others --exclude-standard | tar -C " + ShellQuote(VIGILOR_SOURCE_DIR) +
         " --null -T - -cf - | tar -C " + ShellQuote(src) + " -xf -) && (" + tree + "--deleted | (cd " +
         ShellQuote(src) + " && xargs -0 -r rm -f))";
}

// Clones the commit into DIR/src with the tree's uncommitted changes and builds what the
// packages hold there, with this build's settings, then the packages into DIR/out, all
// under the umask, time zone and locale that SURROUNDINGS sets; the packages' directory,
// or "" with the log's end.
std::string BuildPackage(const std::string& dir, const std::string& commit, const std::string& surroundings,
                         std::string& failure) {
  std::filesystem::create_directories(dir);
  const std::string src = dir + "/src", build = src + "/build", log = ShellQuote(dir + "/build.log");
  const std::vector<std::string> steps = {
      "git clone -q --no-hardlinks --no-checkout " + ShellQuote(VIGILOR_SOURCE_DIR) + " " + ShellQuote(src),
      "git -C " + ShellQuote(src) + " checkout -q " + commit, CopyUncommittedChanges(src),
      "cmake -S " + ShellQuote(src) + " -B " + ShellQuote(build) +
          " -DVIGILOR_CRC_SEED=" + ShellQuote(vigilor::build::kCrcSeed) +
          " -DVIGILOR_INSTALLATION_PASSWORD=" + ShellQuote(vigilor::build::kInstallationPassword) +
          " -DVIGILOR_MASTER_OLD_PASSWORD=" + ShellQuote(vigilor::build::kMasterOldPassword),
      "cmake --build " + ShellQuote(build) + " -j 4 --target kit",
      "cd " + ShellQuote(build),
      "env -u SOURCE_DATE_EPOCH cpack -G DEB -B " + ShellQuote(dir + "/out")};
  std::string joined = surroundings;
  for (const std::string& step : steps) joined += " && " + step;
  if (!Shell("(" + joined + ") >" + log + " 2>&1")) {
    failure = Output("tail -n 30 " + log);
    return "";
  }
  return Output("ls " + ShellQuote(dir) + "/out/*.deb >/dev/null && echo " + ShellQuote(dir + "/out"));
}

TEST(ReproduciblePackage, TwoBuildsOfTheTreeInTwoDirectoriesAreTheSameBytes) {
  const std::string commit = Git("rev-parse --verify -q HEAD");
  if (commit.empty()) GTEST_SKIP() << "this tree is no git checkout, and a package is reproduced from a commit";
  test::TempDir work;
  std::string failure;
  const std::string first =
      BuildPackage(work.Path("one"), commit, "umask 022 && export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8", failure);
  ASSERT_NE(first, "") << failure;
  // The second a year later too, by libfaketime (scripts/setup-deps), which must be there:
  // a library the loader cannot preload it only warns about.
  const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  const std::string second = BuildPackage(
      work.Path("another/directory"), commit,
      "test -f " + faketime + " && umask 002 && export TZ=Pacific/Kiritimati LANG=C LC_ALL=C FAKETIME=+365d LD_PRELOAD=" +
          faketime + " && test $(date +%s) -gt $(( $(env -u LD_PRELOAD date +%s) + 360 * 86400 ))",
      failure);
  ASSERT_NE(second, "") << failure;

  const std::string packages = Output("cd " + ShellQuote(first) + " && ls *.deb");
  EXPECT_EQ(Output("cd " + ShellQuote(second) + " && ls *.deb"), packages);
  const std::string when = Output("date -u -d @" + Git("log -1 --format=%ct " + commit) + " '+%F %T'");
  for (const auto& entry : std::filesystem::directory_iterator(first)) {
    if (entry.path().extension() != ".deb") continue;
    const std::string one = entry.path().string(), other = second + "/" + entry.path().filename().string();
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_TRUE(Shell("cmp -s " + ShellQuote(one) + " " + ShellQuote(other)))
        << Output("cmp " + ShellQuote(one) + " " + ShellQuote(other)) << "\n"
        << Output("cd " + ShellQuote(work.path()) + " && rm -rf a b && mkdir a b && dpkg-deb -R " + ShellQuote(one) +
                  " a && dpkg-deb -R " + ShellQuote(other) + " b && diff -rq a b");
    // Every file in it carries the commit's time.
    EXPECT_EQ(Output("dpkg-deb --fsys-tarfile " + ShellQuote(one) +
                     " | TZ=UTC tar -tv --full-time | awk '{print $4\" \"$5}' | sort -u"),
              when);
  }
}

}  // namespace
