// What every program of the kit says of itself on its command line, before it starts
// anything: its version and its usage, and that each option its usage names is in its
// manual page.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "tests/support/run_program.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The long options a usage text names: "--" and a word of small letters and hyphens, at
// the start of a word (after a blank, "[", "|", "(" or ",").
std::set<std::string> LongOptions(const std::string& usage) {
  std::set<std::string> options;
  for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    if (at > 0 && std::string_view(" \t\n[|(,").find(usage[at - 1]) == std::string_view::npos) continue;
    std::size_t end = at + 2;
    if (end >= usage.size() || usage[end] < 'a' || usage[end] > 'z') continue;
    while (end < usage.size() && ((usage[end] >= 'a' && usage[end] <= 'z') || usage[end] == '-')) ++end;
    options.insert(usage.substr(at, end - at));
  }
  return options;
}

struct Program {
  std::string file;     // in the program directory
  std::string command;  // on the PATH, and the manual page's name
};

const Program kPrograms[] = {
    {"guardw", "guardw"},     {"admin", "guard2"},       {"guardd", "guardd"},
    {"vignetcw", "vignetcw"}, {"vignetcd", "vignetcd"},  {"vigprof", "vigprof"},
    {"ipxrelay", "ipxrelay"}, {"vignet-send", "vignet-send"}, {"vignetcl", "vignetcl"},
};

// Without a display a window program says so and ends with 1, and a resident client
// without a tunnel server ends silently with 0: an answer that came after either would
// show as the wrong output.
class ProgramQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("IPX_SERVER");
  }
};

TEST_F(ProgramQuestions, VersionIsTheOnlyThingSaid) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.command);
    test::ProgramResult result = test::RunProgram(program.file, {"--version"}, "", 10);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, program.command + " (Vigilor administration kit) " + vigilor::build::kVersion + "\n");
    EXPECT_EQ(result.err, "");
  }
}

// Every option the usage names, and --help and --version themselves, are in the page.
TEST_F(ProgramQuestions, HelpIsTheUsageAndEachOptionIsInTheManualPage) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.command);
    test::ProgramResult result = test::RunProgram(program.file, {"--help"}, "", 10);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, StartsWith("usage: " + program.command));
    EXPECT_EQ(result.err, "");
    std::ifstream source(std::string(VIGILOR_SOURCE_DIR) + "/packaging/man/" + program.command + ".1.scd");
    std::stringstream page;
    page << source.rdbuf();
    ASSERT_FALSE(page.str().empty()) << "no manual page";
    const std::set<std::string> options = LongOptions(result.out);
    EXPECT_TRUE(options.count("--help") && options.count("--version")) << result.out;
    for (const std::string& name : options) EXPECT_THAT(page.str(), HasSubstr("*" + name + "*")) << name;
  }
}

// A version that did not arrive (a full disk, here a device of the test's own that is
// always full) is an error, not a silent success.
TEST_F(ProgramQuestions, AnAnswerThatCannotBeWrittenIsAFailure) {
  test::TempDir dir;
  const std::string full = dir.Path("full");
  if (::mknod(full.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) GTEST_SKIP() << "no device node can be made here";
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.command);
    std::string command = "timeout -s KILL 10 " + test::ShellQuote(std::string(VIGILOR_PROGRAM_DIR) + "/" + program.file) +
                          " --version >" + test::ShellQuote(full) + " 2>/dev/null";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
  }
}

}  // namespace
