// The fatal exit, the start-up heap check, the system-error box and the profile
// store's reporter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "guardd/failure.h"
#include "guardd/program_state.h"
#include "platform/dos/errors.h"
#include "platform/dos/heap.h"
#include "platform/tv/program.h"
#include "tests/guardd/guardd_harness.h"
#include "tests/support/io_failure.h"

namespace guardd_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class FailureTest : public GuardHarness {};

TEST_F(FailureTest, TooLittleMemoryAtStartUpIsFatal) {
  ChildResult child = RunInChild([&] {
    dos::SetFarCoreLeftForTesting(49999);
    Run();
  });
  EXPECT_EQ(child.exitCode, 16);
  EXPECT_EQ(child.output, "\nThere is not enough storage available to run Vigilor/DOS \nAdministrator.\n");
  EXPECT_EQ(screen.flushes(), 0);  // nothing was drawn
}

TEST_F(FailureTest, EnoughMemoryStarts) {
  dos::SetFarCoreLeftForTesting(50000);
  int flushes = 0;
  screen.then([&] { flushes = screen.flushes(); });
  EXPECT_EQ(Run(), 0);
  dos::SetFarCoreLeftForTesting(-1);
  EXPECT_GT(flushes, 0);
}

// Memory that runs out before the desktop stands is told on the console, not in a box.
TEST_F(FailureTest, OutOfMemoryBeforeTheDesktopIsReadyIsPrintedAndFatal) {
  ChildResult child = RunInChild([] {
    guardd::ResetState();
    guardd::OutOfMemory();
  });
  EXPECT_EQ(child.exitCode, 16);
  EXPECT_EQ(child.output, "\nThere is not enough storage available to run Vigilor/DOS \nAdministrator.\n");
}

// A trace file that cannot be made loses its lines and nothing else: the run goes on as
// without the trace, with no box and nothing printed.
TEST_F(FailureTest, TraceFileThatCannotBeCreatedDropsItsLinesSilently) {
  std::filesystem::create_directory(work.Path("trace.dat"));  // no file can take its name
  std::string shown;
  ChildResult child = RunInChild([&] {
    Capture(shown);
    screen.then([&] { std::fputs(MessageBoxText(shown).c_str(), stdout); });
    screen.key(tv::kbF3);
    std::exit(Run({"debug"}));
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, "");
  EXPECT_TRUE(std::filesystem::is_empty(work.Path("trace.dat")));
}

// password.dat that opens but cannot be read, or cannot be closed after reading, is a
// system error box with the file's path and the system's text; the dialog does not open.
TEST_F(FailureTest, PasswordFileThatCannotBeReadOrClosed) {
  programDir.Write("password.dat", "12345678");
  const std::string path = programDir.Path("password.dat");
  std::string unreadable, unclosable;
  std::optional<test::ReadsFail> readsFail;
  std::optional<test::ClosesFail> closesFail;
  auto determine = [&](std::string& into, auto arm) {
    screen.then(arm);
    screen.keys({tv::altCode('P'), tv::kbDown, tv::kbEnter});  // Password, Determine...
    screen.then([&] {
      readsFail.reset();
      closesFail.reset();
      into = MessageBoxText(screen.screen().text());
    });
    screen.key(tv::kbEnter);
  };
  determine(unreadable, [&] { readsFail.emplace(0); });
  determine(unclosable, [&] { closesFail.emplace(); });
  std::string after;
  Capture(after);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(unreadable, "Error reading: " + path + " Invalid data");
  EXPECT_EQ(unclosable, "Cannot close: " + path + " Invalid data");
  EXPECT_THAT(after, Not(HasSubstr("Determine password")));
}

TEST_F(FailureTest, StoreFailureBeforeTheDesktopIsFatal) {
  ChildResult child = RunInChild([] {
    guardd::ResetState();
    guardd::ReportStoreFailure("Cannot open file x for input: No such file or directory");
  });
  EXPECT_EQ(child.exitCode, 16);
  EXPECT_EQ(child.output, "Cannot open file x for input: No such file or directory\n");
}

TEST_F(FailureTest, StoreFailureOnTheDesktopIsAnErrorBox) {
  std::string shown;
  screen.then([&] {
    screen.then([&] { shown = screen.screen().text(); });
    screen.key(tv::kbEnter);
    // The program's store reports through its reporter.
    // A directory cannot be read as a profile.
    guardd::State().profileStore->Load(work.path().c_str());
  });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(MessageBoxText(shown),
            "Cannot open file " + work.path() + " for input: Permission denied");
  EXPECT_THAT(shown, HasSubstr(" Error "));
  EXPECT_THAT(shown, HasSubstr("Cancel"));
}

struct SystemErrorCase {
  int number;
  const char* shown;  // nullptr: no box
};

class SystemErrorBoxTest : public GuardHarness, public ::testing::WithParamInterface<SystemErrorCase> {};

TEST_P(SystemErrorBoxTest, AddsTheSystemTextOrShowsNothing) {
  std::string shown;
  bool boxShown = false;
  screen.then([&] {
    screen.then([&] {
      shown = MessageBoxText(screen.screen().text());
      boxShown = !shown.empty();
    });
    screen.key(tv::kbEsc);
    dos::SetLastError(GetParam().number);
    guardd::SystemErrorBox({"Cannot open: ", "/x/password.dat", "\n"});
  });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(boxShown, GetParam().shown != nullptr);
  if (GetParam().shown) {
    EXPECT_EQ(shown, GetParam().shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, SystemErrorBoxTest,
    ::testing::Values(SystemErrorCase{2, "Cannot open: /x/password.dat No such file or directory"},
                      SystemErrorCase{5, "Cannot open: /x/password.dat Permission denied"},
                      SystemErrorCase{47, "Cannot open: /x/password.dat"}, SystemErrorCase{48, nullptr},
                      SystemErrorCase{-1, nullptr}));

}  // namespace
}  // namespace guardd_test
