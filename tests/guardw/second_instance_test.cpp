// A second guardw started while one runs restores and activates the first and ends.
#include <chrono>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "tests/guardw/guardw_fixture.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace guardw_test {
namespace {

// Starts the built program and waits for it; -1 when it does not end in time.
int RunProgram(const std::string& path, int timeoutSeconds) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return test::ExitCode(test::WaitWithDeadline(pid, std::chrono::seconds(timeoutSeconds)));
}

TEST_F(GuardWTest, SecondInstanceRestoresAndActivatesTheFirstAndEnds) {
  const std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardw";
  int status = Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.MinimizeMain();
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().iconic; }));
    EXPECT_EQ(RunProgram(program, 20), 0);
    EXPECT_TRUE(driver.WaitFor([] {
      gui::automation::MainWindowState main = gui::automation::Main();
      return !main.iconic && main.active;
    })) << "the first instance is restored and active";
    EXPECT_TRUE(driver.Main().exists);
    driver.PressKey(Qt::Key_F3);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(GuardWTest, WithoutADisplayTheProgramSaysItNeedsWindows) {
  const std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardw";
  std::string output = temp_.Path("output.txt");
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "' > '" + output + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(temp_.Read("output.txt"), "This program must be run under Microsoft Windows.\n");
}

// A display number far above any that an X server here takes.
constexpr char kUnusedDisplay[] = ":64999";

// A display that is named but cannot be had ends the program with one line and status 1,
// not with the window system library's abort. The program takes no command line: Qt's own
// options (here one that would start an invisible copy) are not obeyed.
TEST_F(GuardWTest, AnUnreachableDisplayEndsTheProgramWithOneLine) {
  const std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardw";
  const std::string display = kUnusedDisplay;
  struct Case {
    std::string environment;
    std::string line;
    std::string arguments;
  } cases[] = {
      {"-u QT_QPA_PLATFORM DISPLAY=" + display, "guardw: cannot open the display " + display + ".\n", ""},
      {"QT_QPA_PLATFORM=nosuchplatform DISPLAY=" + display,
       "guardw: cannot start the window system (Qt platform nosuchplatform).\n", ""},
      {"-u QT_QPA_PLATFORM DISPLAY=" + display, "guardw: cannot open the display " + display + ".\n",
       " -platform offscreen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    SCOPED_TRACE(c.arguments);
    std::string command = "timeout 20 env -u WAYLAND_DISPLAY " + c.environment + " XDG_RUNTIME_DIR='" + temp_.path() +
                          "' '" + program + "'" + c.arguments + " > '" + temp_.Path("out.txt") + "' 2> '" + temp_.Path("err.txt") + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(temp_.Read("out.txt"), "");
    EXPECT_EQ(temp_.Read("err.txt"), c.line);
  }
}

}  // namespace
}  // namespace guardw_test
