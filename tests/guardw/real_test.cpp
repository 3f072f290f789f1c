// The real thing: guardw under Xvfb, found by its title, its windows photographed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/password.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

using test::Child;
using test::FindWindow;
using test::Output;
using test::Shell;
using test::StartDisplay;

// Waits until no visible window has this title; false when one still has after 5 s.
bool WaitGone(const std::string& display, const std::string& title) {
  for (int tries = 0; tries < 50; ++tries) {
    if (Output("DISPLAY=" + display + " xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Width, height and number of colours of a picture.
std::string Describe(const std::string& png) { return Output("identify -format '%w %h %k' '" + png + "'"); }

TEST(GuardWReal, MainWindowAndProductInformationUnderXvfb) {
  std::unique_ptr<Child> server;
  std::string display = StartDisplay(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::TempDir runtime;
  test::TempDir elsewhere;  // the current directory is not the program's
  std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardw";
  Child guardw({"sh", "-c", "cd '" + elsewhere.path() + "' && exec '" + program + "'"},
               {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime.path()});
  ASSERT_TRUE(guardw.Started());
  std::string xdo = "DISPLAY=" + display + " xdotool ";

  std::string main = FindWindow(display, "Vigilor Administrator");
  ASSERT_FALSE(main.empty()) << "no window titled Vigilor Administrator";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Shell("import -display " + display + " -window " + main + " guardw-main.png"));
  std::string mainShot = Describe("guardw-main.png");
  EXPECT_EQ(mainShot.substr(0, 7), "350 200") << mainShot;
  EXPECT_GT(std::atoi(mainShot.substr(8).c_str()), 2) << "the menu bar is drawn";

  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+p"));
  std::string box = FindWindow(display, "Product information");
  ASSERT_FALSE(box.empty()) << "Ctrl+P opened no product information box";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Shell("import -display " + display + " -window " + box + " guardw-product.png"));
  EXPECT_GT(std::atoi(Describe("guardw-product.png").substr(8).c_str()), 2);

  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + box + " key Return"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key F3"));
  EXPECT_EQ(guardw.Wait(10), 0) << "F3 ends the program";
}

// Under a real window system the release of F1 goes to the window the key went down in.
// When F1 brings up a box there, that window is blocked by the time the release comes, and
// Qt drops it; F1 must not stay down for the program after that.
TEST(GuardWReal, F1ThatBroughtUpABoxIsNotDownAfterwards) {
  std::unique_ptr<Child> server;
  std::string display = StartDisplay(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::TempDir runtime;
  Child guardw({std::string(VIGILOR_PROGRAM_DIR) + "/guardw"},
               {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime.path()});
  ASSERT_TRUE(guardw.Started());
  std::string xdo = "DISPLAY=" + display + " xdotool ";
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };

  std::string main = FindWindow(display, "Vigilor Administrator");
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+p"));
  std::string box = FindWindow(display, "Product information");
  ASSERT_FALSE(box.empty());
  pause();
  // the box has the focus when it opens, the message box over it too, and when that
  // closes the product box has it back: no window is given the focus from outside
  ASSERT_TRUE(Shell(xdo + "key F1"));
  std::string noHelp = FindWindow(display, "Vigilor Administrator - Error message");
  ASSERT_FALSE(noHelp.empty()) << "F1 in the product box brought up no box";
  pause();
  ASSERT_TRUE(Shell(xdo + "key Return"));
  EXPECT_TRUE(WaitGone(display, "Vigilor Administrator - Error message")) << "Enter did not reach the box";
  pause();
  ASSERT_TRUE(Shell(xdo + "key Return"));
  EXPECT_TRUE(WaitGone(display, "Product information")) << "the product box did not get the focus back";
  pause();
  // keys in an open menu, F1 not pressed: the menu takes them (Down, then Return opens
  // the Determine dialog), and no help comes
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key alt+p"));
  pause();
  ASSERT_TRUE(Shell(xdo + "key Down Return"));
  ASSERT_FALSE(FindWindow(display, "Determine password").empty()) << "the menu did not take the keys";
  EXPECT_EQ(Output("DISPLAY=" + display + " xdotool search --onlyvisible --name 'Help$' 2>/dev/null"), "")
      << "help opened without F1";
  ASSERT_TRUE(Shell(xdo + "key Escape"));
  pause();
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key F3"));
  EXPECT_EQ(guardw.Wait(10), 0);
}

// guardw on a display of its own, with the window manager named (none for "").
struct Desktop {
  explicit Desktop(const std::string& manager, const std::string& screen = "1024x768x24") {
    display = StartDisplay(server, screen);
    if (display.empty()) return;
    if (!manager.empty() && !(windowManager = test::StartWindowManager(display, manager, runtime.path()))) return;
    guardw = std::make_unique<Child>(std::vector<std::string>{std::string(VIGILOR_PROGRAM_DIR) + "/guardw"},
                                     std::vector<std::string>{"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime.path()});
  }
  bool Started() const { return guardw && guardw->Started(); }

  std::unique_ptr<Child> server;
  std::string display;
  test::TempDir runtime;
  std::unique_ptr<Child> windowManager;
  std::unique_ptr<Child> guardw;
};

// Under a window manager the open dialog and a box are dialogs that cannot be minimised or
// maximised, and the box is wide enough for its caption (guardw-box-openbox.png, with the
// window manager's frame).
TEST(GuardWReal, UnderOpenboxDialogsAndBoxesStayDialogs) {
  Desktop desktop("openbox");
  ASSERT_TRUE(desktop.Started()) << "Xvfb, openbox or guardw did not start";
  const std::string& display = desktop.display;
  Child& guardw = *desktop.guardw;
  std::string xdo = "DISPLAY=" + display + " xdotool ";
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };

  std::string main = FindWindow(display, "Vigilor Administrator");
  ASSERT_FALSE(main.empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "key ctrl+o"));
  std::string open = FindWindow(display, "Open file");
  ASSERT_FALSE(open.empty());
  pause();
  test::ExpectDialogToTheWindowManager(display, open, main);
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + open + " key Return"));  // no name
  std::string box = FindWindow(display, "Vigilor Administrator - Error message");
  ASSERT_FALSE(box.empty());
  pause();
  ASSERT_TRUE(Shell("import -display " + display + " -frame -window " + box + " guardw-box-openbox.png"));
  test::ExpectDialogToTheWindowManager(display, box, open);
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + box + " key Return"));
  EXPECT_TRUE(WaitGone(display, "Vigilor Administrator - Error message"));
  pause();
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + open + " key Escape"));
  EXPECT_TRUE(WaitGone(display, "Open file"));
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key F3"));
  EXPECT_EQ(guardw.Wait(10), 0);
}

// A click on the main window while the Open dialog is up brings the dialog back above it
// with the keyboard, on the title bar (twm's stock bindings raise the window clicked there) as
// in the client area (icewm gives the window clicked the focus), and under openbox as before:
// what is typed after each click reaches the dialog's field, and the name typed in two
// halves opens the profile.
TEST(GuardWReal, AClickOnTheMainWindowBringsItsOpenDialogBack) {
  for (const char* manager : {"twm-stock-opaque", "icewm", "openbox"}) {
    SCOPED_TRACE(manager);
    Desktop desktop(manager);
    ASSERT_TRUE(desktop.Started()) << "Xvfb, " << manager << " or guardw did not start";
    const std::string& display = desktop.display;
    std::string xdo = "DISPLAY=" + display + " xdotool ";
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    std::string main = FindWindow(display, "Vigilor Administrator");
    ASSERT_FALSE(main.empty());
    test::Area client = test::AreaOf(display, main);
    pause();
    // twm's focus follows the pointer
    std::string centre = std::to_string(client.x + client.width / 2) + " " + std::to_string(client.y + client.height / 2);
    ASSERT_TRUE(Shell(xdo + "mousemove " + centre + " windowfocus --sync " + main + " key ctrl+o"));
    std::string open = FindWindow(display, "Open file");
    ASSERT_FALSE(open.empty());
    pause();
    test::TempDir work;
    const std::string profile = work.Path("m.prf");
    test::ClickOwnerAndType(display, open, main, profile);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Shell(xdo + "key Return"));
    ASSERT_FALSE(FindWindow(display, "New profile type").empty()) << "the name typed did not reach the dialog";
    pause();
    ASSERT_TRUE(Shell(xdo + "key Return"));
    EXPECT_FALSE(FindWindow(display, profile + " - Master profile").empty()) << "the name typed did not reach the dialog whole";
    pause();
    ASSERT_TRUE(Shell(xdo + "key Escape"));
    EXPECT_TRUE(WaitGone(display, "Open file"));
    ASSERT_TRUE(Shell(xdo + "mousemove " + centre + " windowfocus --sync " + main + " key F3"));
    EXPECT_EQ(desktop.guardw->Wait(10), 0);
  }
}

// On a 640 by 480 screen each dialog of the menu, and the two of a new profile (the profile
// dialog is wider than the old platforms' screen was), lies on the screen whole and touches
// the main window: with the window where it comes up, and moved to the lower right corner,
// partly past the screen's edges; with openbox and with no window manager.
TEST(GuardWReal, OnASmallScreenEachDialogLiesOnItAndTouchesTheWindow) {
  for (const char* manager : {"openbox", ""}) {
    for (const char* place : {"", "300 300"}) {
      SCOPED_TRACE(std::string(manager) + " " + place);
      Desktop desktop(manager, "640x480x24");
      ASSERT_TRUE(desktop.Started()) << "Xvfb, the window manager or guardw did not start";
      const std::string& display = desktop.display;
      std::string xdo = "DISPLAY=" + display + " xdotool ";
      auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
      std::string main = FindWindow(display, "Vigilor Administrator");
      ASSERT_FALSE(main.empty());
      if (*place) ASSERT_TRUE(Shell(xdo + "windowmove --sync " + main + " " + place));
      pause();
      auto expectPlaced = [&](const std::string& title) {
        std::string dialog = FindWindow(display, title);
        ASSERT_FALSE(dialog.empty()) << "no " << title;
        pause();
        test::Area at = test::AreaOf(display, dialog, true), window = test::AreaOf(display, main, true);
        std::string where = title + " at " + std::to_string(at.x) + "," + std::to_string(at.y) + " " +
                            std::to_string(at.width) + "x" + std::to_string(at.height) + ", the window at " +
                            std::to_string(window.x) + "," + std::to_string(window.y);
        EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + at.width <= 640 && at.y + at.height <= 480) << where;
        EXPECT_TRUE(at.Touches(window)) << where;
      };
      const std::pair<const char*, const char*> menu[] = {
          {"ctrl+o", "Open file"}, {"ctrl+n", "Password"}, {"ctrl+d", "Determine password"},
          {"ctrl+p", "Product information"}};
      for (const auto& [key, title] : menu) {
        ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key " + key));
        expectPlaced(title);
        ASSERT_TRUE(Shell(xdo + "key Escape"));
        EXPECT_TRUE(WaitGone(display, title));
      }
      test::TempDir work;
      ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+o"));
      ASSERT_FALSE(FindWindow(display, "Open file").empty());
      pause();
      ASSERT_TRUE(Shell(xdo + "type '" + work.Path("small.prf") + "'"));
      ASSERT_TRUE(Shell(xdo + "key Return"));
      expectPlaced("New profile type");
      ASSERT_TRUE(Shell(xdo + "key Return"));
      expectPlaced(work.Path("small.prf") + " - Master profile");
      ASSERT_TRUE(Shell(xdo + "key Escape"));
      EXPECT_TRUE(WaitGone(display, "Open file"));
      ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key F3"));
      EXPECT_EQ(desktop.guardw->Wait(10), 0);
    }
  }
}

// With no window manager the main window has the keyboard when it opens (the pointer is
// elsewhere), and Alt+F4 closes the dialog, the box and the main window.
TEST(GuardWReal, WithoutAWindowManagerTheKeyboardReachesTheProgram) {
  Desktop desktop("");
  ASSERT_TRUE(desktop.Started()) << "Xvfb or guardw did not start";
  const std::string& display = desktop.display;
  Child& guardw = *desktop.guardw;
  std::string xdo = "DISPLAY=" + display + " xdotool ";
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
  ASSERT_FALSE(FindWindow(display, "Vigilor Administrator").empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "mousemove 1000 700 key ctrl+o"));
  ASSERT_FALSE(FindWindow(display, "Open file").empty()) << "Ctrl+O did not reach the main window";
  pause();
  ASSERT_TRUE(Shell(xdo + "key alt+F4"));
  EXPECT_TRUE(WaitGone(display, "Open file")) << "Alt+F4 closes the dialog";
  pause();
  ASSERT_TRUE(Shell(xdo + "key ctrl+o"));
  ASSERT_FALSE(FindWindow(display, "Open file").empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "key Return"));
  ASSERT_FALSE(FindWindow(display, "Vigilor Administrator - Error message").empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "key alt+F4"));
  EXPECT_TRUE(WaitGone(display, "Vigilor Administrator - Error message")) << "Alt+F4 closes the box";
  pause();
  ASSERT_TRUE(Shell(xdo + "key Escape"));
  EXPECT_TRUE(WaitGone(display, "Open file"));
  pause();
  ASSERT_TRUE(Shell(xdo + "key alt+F4"));
  EXPECT_EQ(guardw.Wait(10), 0) << "Alt+F4 closes the main window";
}

// A program directory of the test's own: the program and its files, and password.dat.
std::string MakeProgramDirectory(const test::TempDir& directory, const std::string& passwordCode) {
  for (const char* name : {"guardw", "guardw.hlp", "prodvw.msg", "mscope.xpm", "vigprof"}) {
    std::filesystem::copy_file(std::string(VIGILOR_PROGRAM_DIR) + "/" + name, directory.Path(name));
  }
  std::filesystem::permissions(directory.Path("guardw"), std::filesystem::perms::owner_all);
  std::filesystem::permissions(directory.Path("vigprof"), std::filesystem::perms::owner_all);
  directory.Write("password.dat", passwordCode);
  return directory.Path("guardw");
}

// The keys go to whatever window has the focus: each box and dialog takes it when it opens.
TEST(GuardWReal, ANewUserProfileTypedThroughAndSaved) {
  std::unique_ptr<Child> server;
  std::string display = StartDisplay(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::TempDir runtime, programDir, work;
  std::string secret = "Secret", code;
  ASSERT_EQ(MakePasswordCode(secret, code), kCodeOk);  // under this build's seed
  const std::string program = MakeProgramDirectory(programDir, code);
  const std::string profile = work.Path("site.prf");
  Child guardw({program}, {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime.path()});
  ASSERT_TRUE(guardw.Started());
  std::string xdo = "DISPLAY=" + display + " xdotool ";
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  auto shoot = [&](const std::string& window, const std::string& file) {
    pause();
    EXPECT_TRUE(Shell("import -display " + display + " -window " + window + " " + file));
  };

  std::string main = FindWindow(display, "Vigilor Administrator");
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+o"));
  std::string open = FindWindow(display, "Open file");
  ASSERT_FALSE(open.empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "type '" + profile + "'"));
  shoot(open, "guardw-open.png");
  ASSERT_TRUE(Shell(xdo + "key Return"));
  std::string type = FindWindow(display, "New profile type");
  ASSERT_FALSE(type.empty()) << "a new file asks for its kind";
  shoot(type, "guardw-newtype.png");
  ASSERT_TRUE(Shell(xdo + "key Down Return"));
  std::string user = FindWindow(display, profile + " - User profile");
  ASSERT_FALSE(user.empty()) << "the arrow chose the user profile";
  pause();
  // every box starts in the third state: two Spaces check it, three bring it round to the
  // third state again, one clears it
  ASSERT_TRUE(Shell(xdo + "key space space Tab space space Tab space space space Tab space"));
  shoot(user, "guardw-user.png");
  EXPECT_FALSE(std::filesystem::exists(profile)) << "nothing on disk before Save";
  ASSERT_TRUE(Shell(xdo + "key Return"));  // Save, the default button
  std::string password = FindWindow(display, "Password");
  ASSERT_FALSE(password.empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "type Secret"));
  shoot(password, "guardw-password.png");
  ASSERT_TRUE(Shell(xdo + "key Return"));
  std::string saved = FindWindow(display, "Vigilor Administrator - Message");
  ASSERT_FALSE(saved.empty()) << "no message after Save";
  pause();
  ASSERT_TRUE(Shell(xdo + "key Return"));
  pause();
  ASSERT_TRUE(Shell(xdo + "key Escape"));  // the user dialog, and with it the open dialog
  pause();

  // a master profile, the new password and the determine dialogs, photographed
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+o"));
  ASSERT_FALSE(FindWindow(display, "Open file").empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "type '" + work.Path("master.prf") + "'"));
  ASSERT_TRUE(Shell(xdo + "key Return"));
  ASSERT_FALSE(FindWindow(display, "New profile type").empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "key Return"));
  std::string master = FindWindow(display, work.Path("master.prf") + " - Master profile");
  ASSERT_FALSE(master.empty());
  shoot(master, "guardw-master.png");
  ASSERT_TRUE(Shell(xdo + "key Escape"));
  pause();
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+n"));
  std::string fresh = FindWindow(display, "Password");
  ASSERT_FALSE(fresh.empty());
  shoot(fresh, "guardw-newpassword.png");
  ASSERT_TRUE(Shell(xdo + "key Escape"));
  pause();
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key ctrl+d"));
  std::string determine = FindWindow(display, "Determine password");
  ASSERT_FALSE(determine.empty());
  pause();
  ASSERT_TRUE(Shell(xdo + "key Tab Tab Tab Tab"));  // from the password past the buttons to the input
  ASSERT_TRUE(Shell(xdo + "key ctrl+a type abc"));
  ASSERT_TRUE(Shell(xdo + "key shift+Tab shift+Tab shift+Tab shift+Tab"));
  ASSERT_TRUE(Shell(xdo + "type Secret"));
  ASSERT_TRUE(Shell(xdo + "key Return"));
  shoot(determine, "guardw-determine.png");
  ASSERT_TRUE(Shell(xdo + "key Escape"));
  pause();
  ASSERT_TRUE(Shell(xdo + "windowfocus --sync " + main + " key F3"));
  EXPECT_EQ(guardw.Wait(10), 0);

  for (const char* shot : {"guardw-open.png", "guardw-newtype.png", "guardw-user.png", "guardw-password.png",
                           "guardw-master.png", "guardw-newpassword.png", "guardw-determine.png"}) {
    EXPECT_GT(std::atoi(Describe(shot).substr(Describe(shot).rfind(' ') + 1).c_str()), 2) << shot << " is drawn";
  }
  const std::string vigprof = "'" + programDir.Path("vigprof") + "' ";
  EXPECT_EQ(Output(vigprof + "check '" + profile + "'"), profile + ": valid");
  std::string shown = Output(vigprof + "show --as guardw '" + profile + "'");
  EXPECT_NE(shown.find("kind=user"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AD_ALLOW_DISINFECTION=1\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AD_ALLOW_ERASING=1\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AD_ALLOW_IGNORE=unset\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AD_ALLOW_STOP=0\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AD_ALLOW_CHECK_NETWORK=unset\n"), std::string::npos) << shown;
}

}  // namespace

namespace {

// An earlier instance counts only on its own display: GUARDW started on a second display
// while one runs on the first comes up there too, and both run; a second start on the
// first display still ends at once (it hands over to the running one).
TEST(GuardWReal, OnTwoDisplaysAtOnceBothRun) {
  std::unique_ptr<Child> firstServer, secondServer;
  std::string first = StartDisplay(firstServer), second = StartDisplay(secondServer);
  ASSERT_FALSE(first.empty() || second.empty()) << "Xvfb did not start";
  test::TempDir runtime;  // one user's session directory for both displays
  std::string program = std::string(VIGILOR_PROGRAM_DIR) + "/guardw";
  Child onFirst({program}, {"DISPLAY=" + first, "XDG_RUNTIME_DIR=" + runtime.path()});
  ASSERT_FALSE(FindWindow(first, "Vigilor Administrator").empty()) << "no window on the first display";
  Child onSecond({program}, {"DISPLAY=" + second + ".0", "XDG_RUNTIME_DIR=" + runtime.path()});
  EXPECT_FALSE(FindWindow(second, "Vigilor Administrator").empty()) << "no window on the second display";
  EXPECT_EQ(onSecond.Wait(1), -1) << "the start on the second display ended";
  Child again({program}, {"DISPLAY=" + first + ".0", "XDG_RUNTIME_DIR=" + runtime.path()});
  EXPECT_EQ(again.Wait(20), 0) << "a second start on the same display (written otherwise) did not end";
  EXPECT_EQ(onFirst.Wait(0), -1);
}

}  // namespace
