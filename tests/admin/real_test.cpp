// The real thing: admin under Xvfb, driven by keys that xdotool sends, its windows
// photographed; the profile it saves checked by vigprof.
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

constexpr char kSecret[] = "Secret9";

class Session {
 public:
  explicit Session(std::string display) : display_(std::move(display)) {}

  // The window with the title, focused; empty when it does not come.
  std::string Focus(const std::string& title) {
    std::string window = FindWindow(display_, title);
    if (!window.empty()) Shell(Xdo() + "windowfocus --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return window;
  }
  bool Keys(const std::string& keys) { return Shell(Xdo() + "key --delay 60 " + keys); }
  bool Type(const std::string& text) { return Shell(Xdo() + "type --delay 20 " + test::ShellQuote(text)); }
  // A picture of the window, kept in the test's directory as NAME.png.
  bool Photograph(const std::string& window, const std::string& name) {
    return Shell("import -display " + display_ + " -window " + window + " admin-" + name + ".png");
  }

 private:
  std::string Xdo() const { return "DISPLAY=" + display_ + " xdotool "; }
  std::string display_;
};

// The program directory is a copy of the built one, so that password.dat is the test's own.
std::string MakeProgramDirectory(const test::TempDir& temp) {
  std::string directory = temp.Path("program");
  std::filesystem::create_directory(directory);
  for (const char* name : {"admin", "adminhlp.hlp", "admintut.hlp", "producta.msg", "admin.xpm"})
    std::filesystem::copy_file(std::string(VIGILOR_PROGRAM_DIR) + "/" + name, directory + "/" + name);
  return directory;
}

TEST(AdminReal, MasterProfileMadeWithKeysIsSealedAndReadsBack) {
  std::unique_ptr<test::Child> server;
  std::string display = test::StartDisplay(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::TempDir temp;
  std::string program = MakeProgramDirectory(temp);
  test::ProgramResult passwd = test::RunProgram(
      "vigprof", {"passwd", "--dir", program}, std::string(VIGILOR_MASTER_OLD) + "\n" + kSecret + "\n" + kSecret + "\n");
  ASSERT_EQ(passwd.status, 0) << passwd.err;
  std::filesystem::create_directory(temp.Path("elsewhere"));
  std::string profile = temp.Path("site.prf");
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

  test::ProgramResult check = test::RunProgram("vigprof", {"check", profile});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  test::ProgramResult shown = test::RunProgram("vigprof", {"show", "--as", "admin", profile});
  EXPECT_NE(shown.out.find("kind=master\nAD_ALLOW_DISINFECTION=0\nAD_ALLOW_ERASING=0\nAD_ALLOW_IGNORE=1\n"),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("stamp=valid"), std::string::npos);
}

}  // namespace
