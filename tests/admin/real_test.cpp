// The real thing: admin under Xvfb, driven by keys that xdotool sends, its windows
// photographed; the profile it saves checked by vigprof.
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

using test::FindWindow;
using test::Shell;

// The same constant is set as the password through vigprof and later typed into admin's password
// dialog, so the save can only go through when both use one password file.
constexpr char kSecret[] = "Secret9";

// Drives one X display through shell commands. Keys and Type name no window, so their input goes
// to whatever has the focus; a call to Focus has to come first whenever the target window changes.
class Session {
 public:
  explicit Session(std::string display) : display_(std::move(display)) {}

  // The window with the title, focused; empty when it does not come.
  std::string Focus(const std::string& title) {
    std::string window = FindWindow(display_, title);
    // With --sync, xdotool waits until the focus has really moved. Its result is not looked at: a
    // non-empty return from Focus says that the window was found, not that it took the focus.
    if (!window.empty()) Shell(Xdo() + "windowfocus --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return window;
  }
  // The string goes to the shell unquoted, so spaces separate keystrokes: "space Down space" is
  // three presses in that order. Pass key names only; free text belongs in Type.
  bool Keys(const std::string& keys) { return Shell(Xdo() + "key --delay 60 " + keys); }
  // Quoted, so that a path or password reaches xdotool as one argument and the shell interprets
  // none of its characters.
  bool Type(const std::string& text) { return Shell(Xdo() + "type --delay 20 " + test::ShellQuote(text)); }
  // A picture of the window, kept in the test's directory as NAME.png.
  bool Photograph(const std::string& window, const std::string& name) {
    // The name is relative to the test's working directory, which is why identify can later read
    // admin-main.png without a path.
    return Shell("import -display " + display_ + " -window " + window + " admin-" + name + ".png");
  }

 private:
  // Sets DISPLAY for this one command only, leaving the test's own environment alone. The trailing
  // space lets callers append the subcommand directly.
  std::string Xdo() const { return "DISPLAY=" + display_ + " xdotool "; }
  std::string display_;
};

// The program directory is a copy of the built one, so that password.dat is the test's own.
std::string MakeProgramDirectory(const test::TempDir& temp) {
  std::string directory = temp.Path("program");
  std::filesystem::create_directory(directory);
  // copy_file throws if a source is absent, so an incomplete build ends the test here rather than
  // later as a window that never comes.
  for (const char* name : {"admin", "adminhlp.hlp", "admintut.hlp", "producta.msg", "admin.xpm"})
    std::filesystem::copy_file(std::string(VIGILOR_PROGRAM_DIR) + "/" + name, directory + "/" + name);
  return directory;
}

// Under openbox: the frame's outer size is the one asked for, the open dialog and a box
// are dialogs that cannot be minimised (admin-box-openbox.png, with the frame), Escape
// closes the help; on a 640 by 480 screen the profile dialog fits and its Help is in reach.
TEST(AdminReal, UnderOpenboxOnScreensLargeAndSmall) {
  for (const char* screen : {"1024x768x24", "640x480x24"}) {
    SCOPED_TRACE(screen);
    // Declared ahead of the window manager and admin, so it is destroyed after them: locals go in
    // reverse order, and both are clients of this display.
    std::unique_ptr<test::Child> server;
    std::string display = test::StartDisplay(server, screen);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    test::TempDir temp;
    std::string program = MakeProgramDirectory(temp);
    auto openbox = test::StartWindowManager(display, "openbox", temp.path());
    ASSERT_TRUE(openbox) << "openbox did not start";
    test::Child admin({program + "/admin"}, {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + temp.path()});
    Session x(display);
    std::string main = x.Focus("Vigilor/2 Administrator");
    ASSERT_FALSE(main.empty());
    if (std::string(screen) == "1024x768x24") {
      // client and frame extents (left, right, top, bottom) add up to half the width, a third of the height
      std::string geometry = test::Output("DISPLAY=" + display + " xdotool getwindowgeometry " + main);
      std::string extents = test::Property(display, main, "_NET_FRAME_EXTENTS");
      int width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
      // If the label is absent, find gives npos and substr throws, which fails the test; sscanf
      // never reads unrelated text.
      ASSERT_EQ(std::sscanf(geometry.substr(geometry.find("Geometry: ")).c_str(), "Geometry: %dx%d", &width, &height), 2);
      ASSERT_EQ(std::sscanf(extents.substr(extents.find("= ")).c_str(), "= %d, %d, %d, %d", &left, &right, &top, &bottom), 4);
      // 1024 / 2 = 512 and 768 / 3 = 256. The client size alone would fall short of these by the
      // frame's borders and title bar.
      EXPECT_EQ(width + left + right, 512);
      EXPECT_EQ(height + top + bottom, 256);
      ASSERT_TRUE(x.Keys("F1"));
      ASSERT_FALSE(x.Focus("Vigilor/2 Administrator help").empty());
      x.Keys("Escape");
      // xdotool takes the name as a regular expression; the $ ties it to the end of the title, so
      // the main window, whose title lacks "help", does not match. Empty output means no such
      // window is visible.
      EXPECT_TRUE(test::Output("DISPLAY=" + display + " xdotool search --onlyvisible --name 'Administrator help$'").empty())
          << "Escape closes the help";
      x.Focus("Vigilor/2 Administrator");
      ASSERT_TRUE(x.Keys("ctrl+o"));
      std::string open = x.Focus("Open file");
      ASSERT_FALSE(open.empty());
      test::ExpectDialogToTheWindowManager(display, open, main);
      x.Focus("Open file");
      x.Keys("Return");  // no name
      std::string box = x.Focus("Vigilor/2 Administrator - Error message");
      ASSERT_FALSE(box.empty());
      // Calls import directly because Photograph does not pass -frame, which adds the window
      // manager's decoration to the picture.
      EXPECT_TRUE(Shell("import -display " + display + " -frame -window " + box + " admin-box-openbox.png"));
      test::ExpectDialogToTheWindowManager(display, box, open);
      x.Focus("Vigilor/2 Administrator - Error message");
      x.Keys("Return");
      // The error box leaves the Open file dialog standing, so it still has to be cancelled before
      // F3 can reach the main window.
      x.Focus("Open file");
      x.Keys("Escape");
    } else {
      // No file of this name exists in the fresh directory, and that is what brings up the
      // question for the profile type.
      std::string profile = temp.Path("small.prf");
      ASSERT_TRUE(x.Keys("ctrl+o"));
      ASSERT_FALSE(x.Focus("Open file").empty());
      x.Type(profile);
      x.Keys("Return");
      ASSERT_FALSE(x.Focus("New profile type").empty());
      x.Keys("space Return");
      std::string master = x.Focus(profile + " - Master profile");
      ASSERT_FALSE(master.empty());
      std::string geometry = test::Output("DISPLAY=" + display + " xdotool getwindowgeometry " + master);
      int width = 0, height = 0;
      ASSERT_EQ(std::sscanf(geometry.substr(geometry.find("Geometry: ")).c_str(), "Geometry: %dx%d", &width, &height), 2);
      EXPECT_LE(width, 640) << geometry;
      EXPECT_LE(height, 480) << geometry;
      EXPECT_TRUE(x.Photograph(master, "master-640"));
      x.Keys("alt+h");
      EXPECT_FALSE(x.Focus("Vigilor/2 Administrator help").empty()) << "Help is in reach";
      // This Escape is for the help window; the profile dialog is still open behind it and gets
      // its own after being focused again.
      x.Keys("Escape");
      x.Focus(profile + " - Master profile");
      x.Keys("Escape");
    }
    x.Focus("Vigilor/2 Administrator");
    x.Keys("F3");
    EXPECT_EQ(admin.Wait(10), 0);
  }
}

TEST(AdminReal, MasterProfileMadeWithKeysIsSealedAndReadsBack) {
  std::unique_ptr<test::Child> server;
  // No screen size is given and no window manager is started. The picture of 512 by 256 checked
  // below therefore depends on the default screen's size, with no frame to add.
  std::string display = test::StartDisplay(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::TempDir temp;
  std::string program = MakeProgramDirectory(temp);
  // Feeds three lines: the old password, then the new one twice. This has to happen before admin
  // saves, since the save is confirmed with the new password.
  test::ProgramResult passwd = test::RunProgram(
      "vigprof", {"passwd", "--dir", program}, std::string(VIGILOR_MASTER_OLD) + "\n" + kSecret + "\n" + kSecret + "\n");
  ASSERT_EQ(passwd.status, 0) << passwd.err;
  // An empty working directory for admin: its help and product text are not here, so they appear
  // only if admin finds them without relying on the current directory.
  std::filesystem::create_directory(temp.Path("elsewhere"));
  std::string profile = temp.Path("site.prf");
  // exec replaces the shell with admin, so the status that Wait returns at the end is admin's own.
  test::Child admin({"sh", "-c", "cd " + test::ShellQuote(temp.Path("elsewhere")) + " && exec " +
                                     test::ShellQuote(program + "/admin")},
                    {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + temp.path()});
  ASSERT_TRUE(admin.Started());
  Session x(display);

  std::string main = x.Focus("Vigilor/2 Administrator");
  ASSERT_FALSE(main.empty()) << "no main window";
  EXPECT_TRUE(x.Photograph(main, "main"));
  EXPECT_EQ(test::Output("identify -format '%w %h' admin-main.png"), "512 256")
      << "half the screen wide, a third of it high";

  ASSERT_TRUE(x.Keys("F1"));
  std::string help = x.Focus("Vigilor/2 Administrator help");
  ASSERT_FALSE(help.empty()) << "F1 in the main window opened no help";
  EXPECT_TRUE(x.Photograph(help, "help"));
  x.Keys("Escape");  // closes the help viewer
  x.Focus("Vigilor/2 Administrator");

  ASSERT_TRUE(x.Keys("ctrl+o"));
  std::string open = x.Focus("Open file");
  ASSERT_FALSE(open.empty());
  x.Type(profile);
  EXPECT_TRUE(x.Photograph(open, "open"));
  x.Keys("Return");
  std::string kind = x.Focus("New profile type");
  ASSERT_FALSE(kind.empty()) << "a new name asks for the kind";
  EXPECT_TRUE(x.Photograph(kind, "type"));
  x.Keys("space Return");  // the first button, Master profile, has the focus
  std::string master = x.Focus(profile + " - Master profile");
  ASSERT_FALSE(master.empty());
  // The first space clears the first box, Down moves on, the second space clears the next. The
  // third setting is left alone, hence the 0, 0, 1 expected from vigprof at the end.
  x.Keys("space Down space");  // Disinfect and Erase/Replace cleared: the arrow moves in the group
  EXPECT_TRUE(x.Photograph(master, "master"));
  x.Keys("alt+s");
  std::string password = x.Focus("Password");
  ASSERT_FALSE(password.empty()) << "Save asks for the password";
  x.Type(kSecret);
  EXPECT_TRUE(x.Photograph(password, "password"));
  x.Keys("Return");
  std::string saved = x.Focus("Vigilor/2 Administrator - Message");
  ASSERT_FALSE(saved.empty()) << "no message after Save";
  EXPECT_TRUE(x.Photograph(saved, "saved"));
  x.Keys("Return");
  x.Focus(profile + " - Master profile");
  x.Keys("Escape");

  x.Focus("Vigilor/2 Administrator");
  x.Keys("ctrl+n");
  std::string fresh = x.Focus("New password");
  EXPECT_FALSE(fresh.empty());
  // From here a missing dialog is recorded but does not stop the test, so the exit and the saved
  // profile are still checked. The guard keeps import from being called with an empty window id.
  if (!fresh.empty()) {
    EXPECT_TRUE(x.Photograph(fresh, "newpassword"));
  }
  x.Keys("Escape");
  x.Focus("Vigilor/2 Administrator");
  x.Keys("ctrl+d");
  std::string determine = x.Focus("Determine password");
  EXPECT_FALSE(determine.empty());
  if (!determine.empty()) {
    EXPECT_TRUE(x.Photograph(determine, "determine"));
  }
  x.Keys("Escape");
  x.Focus("Vigilor/2 Administrator");
  // Two keystrokes: Alt+H opens the Help menu, then P picks its Product information item.
  x.Keys("alt+h p");
  std::string product = x.Focus("Product information");
  EXPECT_FALSE(product.empty());
  if (!product.empty()) {
    EXPECT_TRUE(x.Photograph(product, "product"));
  }
  x.Keys("Return");
  x.Focus("Vigilor/2 Administrator");
  x.Keys("ctrl+x");
  EXPECT_EQ(admin.Wait(10), 0) << "Ctrl+X ends the program";

  // A separate program reads the file back after admin has ended, so the result does not rest on
  // admin's own message that it saved.
  test::ProgramResult check = test::RunProgram("vigprof", {"check", profile});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  test::ProgramResult shown = test::RunProgram("vigprof", {"show", "--as", "admin", profile});
  // Matched as one string: the kind and the three settings must follow each other directly and in
  // this order, so a line added between them in vigprof's output fails the test.
  EXPECT_NE(shown.out.find("kind=master\nAD_ALLOW_DISINFECTION=0\nAD_ALLOW_ERASING=0\nAD_ALLOW_IGNORE=1\n"),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("stamp=valid"), std::string::npos);
}

}  // namespace

namespace {

// On a 3840 by 2160 screen the dialogs' places, which count from the screen's lower left
// corner, would put them in that corner far from the main window: each comes up on it, its
// middle within the window's area.
TEST(AdminReal, OnALargeScreenEachDialogComesUpOnItsWindow) {
  std::unique_ptr<test::Child> server;
  std::string display = test::StartDisplay(server, "3840x2160x24");
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::TempDir temp;
  std::string program = MakeProgramDirectory(temp);
  test::Child admin({program + "/admin"}, {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + temp.path()});
  Session x(display);
  std::string main = x.Focus("Vigilor/2 Administrator");
  ASSERT_FALSE(main.empty());
  test::Area window = test::AreaOf(display, main);
  auto expectOnWindow = [&](const std::string& title) {
    std::string dialog = x.Focus(title);
    ASSERT_FALSE(dialog.empty()) << "no " << title;
    test::Area at = test::AreaOf(display, dialog);
    int middleX = at.x + at.width / 2, middleY = at.y + at.height / 2;
    EXPECT_TRUE(middleX >= window.x && middleX < window.x + window.width && middleY >= window.y &&
                middleY < window.y + window.height)
        << title << " at " << at.x << "," << at.y << " " << at.width << "x" << at.height << "; its window at "
        << window.x << "," << window.y << " " << window.width << "x" << window.height;
  };
  ASSERT_TRUE(x.Keys("ctrl+o"));
  expectOnWindow("Open file");
  x.Type(temp.Path("large.prf"));
  x.Keys("Return");
  expectOnWindow("New profile type");
  x.Keys("Escape");
  x.Focus("Open file");
  x.Keys("Escape");
}

// Under twm's stock bindings and under icewm, a click on the main window while the Open
// dialog is up, on its title bar and in its client area, brings the dialog back above it with
// the keyboard: the name typed in two halves after the clicks opens a new profile.
TEST(AdminReal, AClickOnTheMainWindowBringsItsOpenDialogBack) {
  for (const char* manager : {"twm-stock-opaque", "icewm"}) {
    SCOPED_TRACE(manager);
    std::unique_ptr<test::Child> server;
    std::string display = test::StartDisplay(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    test::TempDir temp;
    std::string program = MakeProgramDirectory(temp);
    auto windowManager = test::StartWindowManager(display, manager, temp.path());
    ASSERT_TRUE(windowManager) << manager << " did not start";
    test::Child admin({program + "/admin"}, {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + temp.path()});
    Session x(display);
    std::string main = FindWindow(display, "Vigilor/2 Administrator");
    ASSERT_FALSE(main.empty());
    test::Area client = test::AreaOf(display, main);
    // twm's focus follows the pointer
    std::string centre = std::to_string(client.x + client.width / 2) + " " + std::to_string(client.y + client.height / 2);
    ASSERT_TRUE(Shell("DISPLAY=" + display + " xdotool mousemove " + centre));
    x.Focus("Vigilor/2 Administrator");
    ASSERT_TRUE(x.Keys("ctrl+o"));
    std::string open = FindWindow(display, "Open file");
    ASSERT_FALSE(open.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string profile = temp.Path("m.prf");
    test::ClickOwnerAndType(display, open, main, profile);
    ASSERT_FALSE(HasFatalFailure());
    x.Keys("Return");
    ASSERT_FALSE(x.Focus("New profile type").empty()) << "the name typed did not reach the dialog";
    x.Keys("space Return");
    EXPECT_FALSE(x.Focus(profile + " - Master profile").empty()) << "the name typed did not reach the dialog whole";
    x.Keys("Escape");
    ASSERT_TRUE(Shell("DISPLAY=" + display + " xdotool mousemove " + centre));
    x.Focus("Vigilor/2 Administrator");
    x.Keys("F3");
    EXPECT_EQ(admin.Wait(10), 0);
  }
}

}  // namespace
