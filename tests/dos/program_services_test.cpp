// The DOS services the DOS administrator stands on: the program directory, short
// names, the clock, the date and time, the command interpreter, the current
// directory, appended lines and the heap figure.
#include <gtest/gtest.h>

#include <sys/auxv.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/dos/append_file.h"
#include "platform/dos/clock.h"
#include "platform/dos/command.h"
#include "platform/dos/date_time.h"
#include "platform/dos/directory.h"
#include "platform/dos/heap.h"
#include "platform/dos/program_directory.h"
#include "platform/dos/short_name.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The directory is what stands before the last separator, with two special cases: a bare name such
// as "guardd" gives ".", and a program in the root keeps its "/" instead of becoming empty. An
// empty path stays empty and is not turned into ".".
TEST(ProgramDirectory, CutBeforeTheLastSeparator) {
  struct Case {
    const char* path;
    const char* directory;
  };
  for (const Case& c : {Case{"/opt/vigilor/bin/guardd", "/opt/vigilor/bin"}, Case{"bin/guardd", "bin"},
                        Case{"guardd", "."}, Case{"/guardd", "/"}, Case{"", ""}}) {
    EXPECT_EQ(dos::ProgramDirectoryOf(c.path), c.directory) << c.path;
  }
}

// The program directory is where this test program was started from, as the command that
// started it named it.
TEST(ProgramDirectory, IsTheDirectoryOfTheRunningProgram) {
  // The name the program was started by, from the directory it was started in (the tests
  // run in a directory of their own).
  std::filesystem::path started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (const char* from = std::getenv("VIGILOR_TEST_STARTED_IN"); from && started.is_relative())
    started = std::filesystem::path(from) / started;
  EXPECT_EQ(std::filesystem::path(dos::ProgramPath()).filename(), "dos_tests");
  EXPECT_EQ(std::filesystem::canonical(dos::ProgramDirectory()),
            std::filesystem::canonical(std::filesystem::absolute(started).parent_path()));
}

// Only the last path component is cut, to eight characters and a three-character extension.
// Different long names can therefore meet in one file: VIGDOS1013.HLP and VIGDOS1003.HLP both
// become VIGDOS10.HLP. The dot in "/p.dir/longername" belongs to the directory and starts no
// extension.
TEST(ShortName, DosCutsNameAndExtension) {
  struct Case {
    const char* path;
    const char* cut;
  };
  for (const Case& c : {Case{"/p/VIGDOS1013.HLP", "/p/VIGDOS10.HLP"}, Case{"VIGDOS1003.HLP", "VIGDOS10.HLP"},
                        Case{"/p/admingd.lst", "/p/admingd.lst"}, Case{"/p.dir/longername", "/p.dir/longerna"},
                        Case{"a/b.text", "a/b.tex"}, Case{"/p/", "/p/"}}) {
    EXPECT_EQ(dos::CutToShortName(c.path), c.cut) << c.path;
  }
}

TEST(Clock, DelayCountsTimerInterrupts) {
  long ticks = 100;
  long slept = 0;
  // The fake wait moves the fake clock along with it, so Ticks() after a delay shows the ticks
  // slept: 100 + 54 = 154.
  dos::SetClockForTesting([&] { return ticks; }, [&](long n) { slept += n; ticks += n; });
  dos::Delay(55 * 55);  // (3025 + 28) / 56
  EXPECT_EQ(slept, 54);
  // (27 + 28) / 56 is 0 in whole numbers; 28 would be the first value to wait one interrupt.
  dos::Delay(27);       // below half an interrupt: none
  EXPECT_EQ(slept, 54);
  dos::Delay(0);
  EXPECT_EQ(dos::Ticks(), 154);
  // Empty functions bring the real clock back. The lambdas refer to locals of this test and must
  // not stay installed after it.
  dos::SetClockForTesting(nullptr, nullptr);
  long before = dos::Ticks();
  // (120 + 28) / 56 gives 2. The real clock may move further meanwhile, so only the lower bound is
  // checked.
  dos::Delay(120);  // two interrupts, about 110 ms
  EXPECT_GE(dos::Ticks() - before, 2);
}

TEST(DateTime, FieldsWithTheCountrysSeparators) {
  std::tm when {};
  // std::tm counts years from 1900 and months from 0, so month 0 must come out as "01".
  when.tm_year = 2026 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 3;
  when.tm_sec = 9;
  EXPECT_EQ(dos::FormatDateTime(when, {'.', ':'}), "2026.01.05  07:03:09");
  EXPECT_EQ(dos::FormatDateTime(when, {'-', '.'}), "2026-01-05  07.03.09");
  dos::CountrySeparators c = dos::CurrentCountrySeparators();  // the "C" locale
  EXPECT_EQ(c.date, '/');
  EXPECT_EQ(c.time, ':');
  // Ten characters of date, two blanks and eight of time. The value changes with the clock, so
  // only its length is checked.
  EXPECT_EQ(dos::LocalDateTime().size(), 20u);
}

// Changes environment variables for one test and puts them back afterwards, since the environment
// belongs to the whole process and later tests would see the changes.
class EnvironmentTest : public ::testing::Test {
 protected:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // An unset variable is kept as nullopt, apart from one set to an empty string, so that each is
    // restored as it was.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  void TearDown() override {
    // Backwards, because a name set several times has several entries. COMSPEC set three times
    // leaves its original value in the first of them, which must be written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentTest, InterpreterFromComspecThenShell) {
  Set("COMSPEC", "/bin/interpreter");
  Set("SHELL", "/bin/usershell");
  EXPECT_EQ(dos::CommandInterpreter(), "/bin/interpreter");
  // An empty COMSPEC counts as missing and the choice falls through to SHELL; with both unset,
  // /bin/sh remains.
  Set("COMSPEC", "");
  EXPECT_EQ(dos::CommandInterpreter(), "/bin/usershell");
  Set("COMSPEC", nullptr);
  Set("SHELL", nullptr);
  EXPECT_EQ(dos::CommandInterpreter(), "/bin/sh");
}

TEST_F(EnvironmentTest, InterpreterRunsAsAProgramNotACommandLine) {
  test::TempDir dir;
  std::string marker = dir.Path("ran");
  // A value with a command line in it names no program: nothing runs.
  Set("COMSPEC", ("/bin/sh -c 'touch " + marker + "'").c_str());
  EXPECT_EQ(dos::RunCommandInterpreter(), -1);
  EXPECT_FALSE(dir.Has("ran"));
  std::string script = dir.Write("interpreter.sh", "#!/bin/sh\ntouch '" + marker + "'\nexit 3\n");
  // The script is started directly as a program, so it needs the execute permission.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Set("COMSPEC", script.c_str());
  EXPECT_EQ(dos::RunCommandInterpreter(), 3);
  EXPECT_TRUE(dir.Has("ran"));
}

TEST(Command, RunsAndAnswersTheExitStatus) {
  EXPECT_EQ(dos::RunCommand("exit 4"), 4);
  EXPECT_EQ(dos::RunCommand("CLS"), 0);
}

TEST(Directory, SavedAndRestored) {
  test::TempDir dir;
  const std::string before = dos::CurrentDirectory();
  // Must be constructed before the directory changes, as it is the place Restore() returns to.
  dos::SavedDirectory saved;
  ASSERT_TRUE(dos::ChangeDirectory(dir.path()));
  EXPECT_EQ(std::filesystem::canonical(dos::CurrentDirectory()), std::filesystem::canonical(dir.path()));
  EXPECT_TRUE(saved.Restore());
  EXPECT_EQ(dos::CurrentDirectory(), before);
  EXPECT_FALSE(dos::ChangeDirectory(dir.Path("missing")));
}

TEST(AppendLine, EachLineOpensAppendsAndCloses) {
  test::TempDir dir;
  std::string path = dir.Path("trace.dat");
  EXPECT_TRUE(dos::AppendLine(path, "one"));
  EXPECT_TRUE(dos::AppendLine(path, "two"));
  EXPECT_EQ(dir.Read("trace.dat"), "one\ntwo\n");
  // A missing file is created by the first append, a missing directory is not.
  EXPECT_FALSE(dos::AppendLine(dir.Path("missing/trace.dat"), "x"));
}

// Under a limit of the address space the figure is what the limit still leaves: an
// allocation of a little less succeeds, one of a little more fails. (A sanitizer's own
// reservations leave no room for such a limit.)
TEST(Heap, FigureIsWhatTheAddressSpaceLimitLeaves) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves the address space";
#else
  constexpr long kMiB = 1 << 20;
  // The lowered limit would stay with the process and starve the tests after this one, so it is
  // set in a child. Each return value names the step that failed.
  int result = test::RunInChild([] {
    const long before = dos::FarCoreLeft();
    struct rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long used = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmSize: %ld kB", &used) == 1) break;
    if (status) std::fclose(status);
    if (used < 0 || before <= 0) return 1;
    // The limit covers the whole address space, so what is already mapped is added to the 256 MiB
    // meant to stay free. VmSize is given in kB.
    limit.rlim_cur = static_cast<rlim_t>(used) * 1024 + 256 * kMiB;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    const long left = dos::FarCoreLeft();
    // Never more than the limit leaves; up to 56 MiB less is accepted.
    if (left > 256 * kMiB || left < 200 * kMiB) return 3;
    // Leaves about 16 MiB under the limit, too little for the 32 MiB asked for next.
    void* less = std::malloc(static_cast<std::size_t>(left - 16 * kMiB));
    if (!less) return 4;
    if (dos::FarCoreLeft() > 16 * kMiB) return 5;  // the allocation is counted
    void* more = std::malloc(static_cast<std::size_t>(32 * kMiB));
    if (more) return 6;
    std::free(less);
    return 0;
  });
  EXPECT_EQ(result, 0);
#endif
}

}  // namespace
