// The fatal exit, the start-up heap check, the system-error box and the profile
// store's reporter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "guardd/failure.h"
#include "guardd/program_state.h"
#include "platform/dos/errors.h"
#include "platform/dos/heap.h"
#include "tests/guardd/guardd_harness.h"

namespace guardd_test {
namespace {

using ::testing::HasSubstr;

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
