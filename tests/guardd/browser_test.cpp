// The browse window: loading, the title, search with F4 and F5, the wait window for
// large files, the help file of a help context and the loading failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "build_settings.h"
#include "guardd/browser.h"
#include "guardd/commands.h"
#include "guardd/program_state.h"
#include "platform/dos/clock.h"
#include "platform/tv/program.h"
#include "tests/guardd/allocation_hook.h"
#include "tests/guardd/guardd_harness.h"
#include "tests/support/io_failure.h"

namespace guardd_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kText[] =
    "First line of the guide\n"
    "\n"
    "The PROFILE is sealed. A profile, once sealed, stays sealed.\n"
    "Nothing here\n"
    "last profile line\n";

// The tests are scripts: keys, captures and steps given to the screen are queued and take effect
// while Run() works through them. Strings and matches filled by a step hold their results only
// after Run().
class BrowserTest : public GuardHarness {
 protected:
  // Opens the administrator's guide from the Help menu.
  void OpenGuide() { screen.keys({tv::altCode('H'), tv::charKey('a')}); }
  void Search(const std::string& text) {
    screen.key(tv::kbF4);
    screen.text(text);
    screen.key(tv::kbEnter);
  }
  // The cells of the viewer's row for a line of the file (row 3 shows line 0).
  struct Match {
    // A start of -1 stands for no match.
    int line = -1, start = -1, end = -1;
    bool findNext = false;
  };
  // Queues a look at the viewer at this point of the script. The reference is kept until the step
  // runs, so the Match must outlive Run().
  void Note(Match& into) {
    screen.then([this, &into] {
      auto* window = dynamic_cast<guardd::TBrowseWindow*>(tv::TProgram::deskTop->current);
      ASSERT_NE(window, nullptr);
      into = {window->viewer->matchLine, window->viewer->matchStart, window->viewer->matchEnd,
              tv::TView::commandEnabled(guardd::cmFindNext)};
    });
  }
};

TEST_F(BrowserTest, ShowsTheFileWithItsLineCount) {
  programDir.Write("admingd.lst", kText);
  std::string shown;
  OpenGuide();
  Capture(shown);
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(shown, HasSubstr(programDir.Path("admingd.lst") + " *** 5 lines"));
  EXPECT_THAT(shown, HasSubstr("║ First line of the guide "));
  EXPECT_THAT(shown, HasSubstr("║ The PROFILE is sealed."));
  EXPECT_THAT(shown, HasSubstr(" F1=Help  F2=Keys help  F3=Exit  F4=Find  F5=Next  Esc=Return"));
}

// Spaces are dropped from both sides, so a comparison does not depend on how a message box lays
// out a long path. Newlines stay and keep the messages apart.
std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A pipe or a device named like a list file is refused at once, instead of blocking the
// program or reading for ever; it goes on and ends with F3. Run in a child that a stuck
// read cannot keep.
TEST_F(BrowserTest, PipesAndDevicesAreRefusedAtOnce) {
  // Opening a pipe for reading normally waits for a writer, and /dev/zero never comes to an end;
  // either would hold a plain read loop for ever.
  ASSERT_EQ(::mkfifo(programDir.Path("admingd.lst").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", programDir.Path("adminfo.lst"));
  ChildResult child = RunInChild([this] {
    ::alarm(20);
    std::string guide, info;
    OpenGuide();
    Capture(guide);
    screen.key(tv::kbEsc);
    screen.keys({tv::altCode('H'), tv::charKey('p')});
    Capture(info);
    screen.keys({tv::kbEsc, tv::kbF3});
    int code = Run();
    // The child's strings are its own copies, so the results go back to the parent as output.
    std::printf("%d\n%s\n%s\n", code, MessageBoxText(guide).c_str(), MessageBoxText(info).c_str());
  });
  EXPECT_NE(child.exitCode, -1) << "stuck";
  EXPECT_EQ(WithoutBlanks(child.output),
            WithoutBlanks("0\nError trying to open file: " + programDir.Path("admingd.lst") + ". Invalid data\n" +
                          "Error trying to open file: " + programDir.Path("adminfo.lst") + ". Invalid data\n"));
}

TEST_F(BrowserTest, AFileLargerThanTheBrowserTakesIsNotEnoughStorage) {
  programDir.Write("admingd.lst", "");
  // Resizing gives the file its length without writing the bytes; one byte above the limit is
  // enough.
  std::filesystem::resize_file(programDir.Path("admingd.lst"), guardd::kMaxBrowseBytes + 1);
  std::string shown, after;
  OpenGuide();
  Capture(shown);
  screen.key(tv::kbEsc);
  Capture(after);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(WithoutBlanks(MessageBoxText(shown)),
            WithoutBlanks("Not enough storage to browse " + programDir.Path("admingd.lst") + "."));
  EXPECT_THAT(after, HasSubstr("F10=Menu"));
}

TEST_F(BrowserTest, EscReturnsToTheMainScreen) {
  programDir.Write("adminfo.lst", "Product information\n");
  std::string back;
  screen.keys({tv::altCode('H'), tv::charKey('p'), tv::kbEsc});
  Capture(back);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(back, Not(HasSubstr("Product information")));
  EXPECT_THAT(back, HasSubstr("F10=Menu"));
}

TEST_F(BrowserTest, SearchIgnoresCaseAndFindsTheNextMatchOnTheSameLine) {
  programDir.Write("admingd.lst", kText);
  Match first, second, third, fourth;
  OpenGuide();
  Note(first);
  Search("profile");
  Note(second);
  screen.key(tv::kbF5);
  Note(third);
  screen.key(tv::kbF5);
  Note(fourth);
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(first.findNext);  // disabled until a search string is found
  EXPECT_EQ(second.line, 2);
  EXPECT_EQ(second.start, 4);  // "PROFILE", typed in lower case
  // The end is one past the last character: 4 + 7 = 11.
  EXPECT_EQ(second.end, 11);
  EXPECT_TRUE(second.findNext);
  EXPECT_EQ(third.line, 2);  // "profile," later on the same line
  EXPECT_EQ(third.start, 25);
  EXPECT_EQ(fourth.line, 4);
  EXPECT_EQ(fourth.start, 5);
}

TEST_F(BrowserTest, MatchIsDrawnInTheSelectedColour) {
  programDir.Write("admingd.lst", kText);
  tv::TScreen cells;
  OpenGuide();
  Search("sealed");
  // Copies the cells while the window stands, because the colours are checked after Run(), when
  // the window has been closed.
  screen.then([&] { cells = screen.screen(); });
  screen.keys({tv::kbEsc, tv::kbF3});
  Run();
  // Row 3 shows line 0; character i of a line stands in column 2 + i.
  const int row = 5;
  EXPECT_EQ(cells.row(row, 17, 6), "sealed");
  for (int x = 17; x < 23; ++x) EXPECT_EQ(cells.at(x, row).attr, 0x71) << x;
  EXPECT_EQ(cells.at(16, row).attr, 0x1E);
  EXPECT_EQ(cells.at(23, row).attr, 0x1E);
}

TEST_F(BrowserTest, NotFoundDisablesNextAndF4StartsAgainFromTheTop) {
  programDir.Write("admingd.lst", kText);
  std::string notFound;
  Match afterNotFound, again;
  OpenGuide();
  Search("line");
  screen.key(tv::kbF5);  // "last profile line"
  screen.key(tv::kbF5);  // nothing more
  Capture(notFound);
  screen.key(tv::kbEnter);
  Note(afterNotFound);
  screen.key(tv::kbF4);
  // Nothing is typed, so the dialog must still hold the last string.
  screen.key(tv::kbEnter);  // the same string again, from the first line
  Note(again);
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(MessageBoxText(notFound), "String not found.");
  EXPECT_FALSE(afterNotFound.findNext);
  EXPECT_EQ(afterNotFound.start, -1);
  EXPECT_EQ(again.line, 0);
  EXPECT_EQ(again.start, 6);
  EXPECT_TRUE(again.findNext);
}

TEST_F(BrowserTest, StringNotInTheFileIsReported) {
  programDir.Write("admingd.lst", kText);
  std::string shown;
  Match after;
  OpenGuide();
  Search("absent");
  Capture(shown);
  screen.key(tv::kbEnter);
  Note(after);
  screen.keys({tv::kbEsc, tv::kbF3});
  Run();
  EXPECT_EQ(MessageBoxText(shown), "String not found.");
  EXPECT_FALSE(after.findNext);
}

TEST_F(BrowserTest, SearchScrollsToAMatchOutOfView) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  text += std::string(120, '.') + "needle\n";
  programDir.Write("admingd.lst", text);
  std::string before, after;
  OpenGuide();
  Capture(before);
  Search("needle");
  Capture(after);
  screen.keys({tv::kbEsc, tv::kbF3});
  Run();
  // Far below and far to the right at first; in view after the search (as far as
  // the scroll limits let the view go).
  EXPECT_EQ(before.find("needle"), std::string::npos);
  EXPECT_NE(after.find("needle"), std::string::npos);
  EXPECT_EQ(after.find("line 0 "), std::string::npos);
}

// Neither a window nor a message appears for an empty file, so F3 alone ends the program with no
// Esc before it.
TEST_F(BrowserTest, EmptyFileIsNotShown) {
  programDir.Write("admingd.lst", "");
  std::string shown;
  OpenGuide();
  Capture(shown);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(shown, Not(HasSubstr("admingd.lst")));
  EXPECT_EQ(MessageBoxText(shown), "");
}

TEST_F(BrowserTest, HelpOfAnyContextOpensTheEightCharacterName) {
  // The main screen's context 13 asks for VIGDOS1013.HLP, but the file is opened under its name
  // cut to eight characters, VIGDOS10.HLP. The title keeps the long name, so both are checked.
  programDir.Write("VIGDOS10.HLP", "The help\n");
  std::string shown;
  screen.key(tv::kbF1);
  Capture(shown);
  screen.keys({tv::kbEsc, tv::kbF3});
  Run();
  EXPECT_EQ(guardd::HelpFileName(13), programDir.Path("VIGDOS1013.HLP"));
  EXPECT_THAT(shown, HasSubstr("VIGDOS1013.HLP *** 1 lines"));
  EXPECT_THAT(shown, HasSubstr("The help"));
}

TEST_F(BrowserTest, MissingHelpFileIsReportedByTheNameAskedFor) {
  std::string shown, after;
  screen.key(tv::kbF1);
  Capture(shown);
  screen.key(tv::kbEnter);
  Capture(after);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  // Reports the long name too, although the file looked for on disk has the short one.
  EXPECT_EQ(MessageBoxText(shown),
            "Error trying to open file: " + programDir.Path("VIGDOS1013.HLP") + ". No such file or directory");
  EXPECT_THAT(shown, HasSubstr("Error"));
  EXPECT_THAT(shown, HasSubstr("Cancel"));
  EXPECT_THAT(after, HasSubstr("F10=Menu"));
}

// Linux lets a directory be opened for reading and fails only the read. The browser is expected to
// report it as an opening error all the same.
TEST_F(BrowserTest, DirectoryOfTheFilesNameCannotBeOpened) {
  std::filesystem::create_directory(programDir.Path("admingd.lst"));
  std::string shown;
  OpenGuide();
  Capture(shown);
  screen.keys({tv::kbEnter, tv::kbF3});
  Run();
  EXPECT_THAT(MessageBoxText(shown), HasSubstr("Error trying to open file: "));
  EXPECT_THAT(MessageBoxText(shown), HasSubstr("Permission denied"));
}

// A file that opens but whose reading fails (the process's own memory file cannot be read
// from its start).
TEST_F(BrowserTest, FailingReadIsAReadError) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
  std::filesystem::create_symlink("/proc/self/mem", programDir.Path("admingd.lst"));
  std::string shown;
  OpenGuide();
  Capture(shown);
  screen.keys({tv::kbEnter, tv::kbF3});
  Run();
  EXPECT_THAT(MessageBoxText(shown), HasSubstr("Error reading file: " + programDir.Path("admingd.lst") + " - "));
}

// The clock advances only by the waits, so the wait window's time is exact.
class WaitWindowTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // Each wait moves the clock by its full length and keeps the screen as it stood then, which is
    // the one moment the wait window can be seen.
    dos::SetClockForTesting([this] { return ticks_; }, [this](long waited) {
      waitedTicks += waited;
      ticks_ += waited;
      screenDuringWait = screen.screen().text();
    });
  }
  void TearDown() override {
    // The clock functions hold this fixture's pointer and must be gone before it is destroyed.
    dos::SetClockForTesting(nullptr, nullptr);
    BrowserTest::TearDown();
  }
  long ticks_ = 1000;
  long waitedTicks = 0;
  std::string screenDuringWait;
};

TEST_F(WaitWindowTest, LargeFileShowsTheWaitWindowForItsTime) {
  // The last x becomes the newline, leaving 9,998 of them. A line too long for the browser is
  // shown in pieces: these x's make 40 lines and the "y" one more, 41 in all.
  std::string text(9999, 'x');
  text.back() = '\n';
  text += "y";  // 10,000 bytes
  programDir.Write("admingd.lst", text);
  std::string shown;
  OpenGuide();
  Capture(shown);
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  // 55 ticks at 55 ms a tick, counted as (3025 + 28) / 56 timer interrupts.
  EXPECT_EQ(waitedTicks, (55 * 55 + 28) / 56);
  EXPECT_THAT(screenDuringWait, HasSubstr("║ Loading ... please wait. ║"));
  EXPECT_THAT(screenDuringWait, HasSubstr(" No hot keys available."));
  EXPECT_THAT(shown, HasSubstr("admingd.lst *** 41 lines"));
  EXPECT_THAT(shown, Not(HasSubstr("Loading")));
}

// One byte below the 10,000 at which the window appears. No wait happens, so no ticks are counted
// and no screen is kept.
TEST_F(WaitWindowTest, SmallFileLoadsWithoutIt) {
  std::string text(9998, 'x');
  text += "\n";  // 9,999 bytes
  programDir.Write("admingd.lst", text);
  OpenGuide();
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(waitedTicks, 0);
  EXPECT_EQ(screenDuringWait, "");
}

TEST_F(WaitWindowTest, KeysTypedWhileLoadingAreLost) {
  programDir.Write("admingd.lst", std::string(20000, 'x') + "\n");
  // Replaces the clock functions from SetUp(); TearDown() takes these away as well.
  dos::SetClockForTesting([this] { return ticks_; }, [this](long waited) {
    ticks_ += waited;
    // Were these two keys kept, Esc would close the window and F3 end the program before the
    // capture, and the title would not be found.
    screen.typeAhead(tv::kbEsc);  // typed while the window stands
    screen.typeAhead(tv::kbF3);
  });
  std::string shown;
  OpenGuide();
  Capture(shown);
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(screen.ranDry());
  EXPECT_THAT(shown, HasSubstr("admingd.lst *** 79 lines"));
}

TEST_F(BrowserTest, OutOfMemoryWhileLoadingIsReportedAndTheReserveTakenBack) {
  // One line whose copy into the list is the allocation that fails.
  std::string text = "first line\n" + std::string(200, 'm') + "\nlast line\n";
  programDir.Write("admingd.lst", text);
  std::string shown, after;
  bool reserveBack = false;
  // 200 characters and the closing zero make 201 bytes. The failure is armed by a step of the
  // script, just before the guide is opened, so that allocations made while the program starts
  // cannot use it up.
  screen.then([] { FailNextAllocationOfSize(201); });
  OpenGuide();
  Capture(shown);
  screen.key(tv::kbEnter);
  // Looked at after the message is answered, when the browser has given up the file and the
  // reserve must be allocated again for the next shortage.
  screen.then([&] { reserveBack = guardd::State().reserve != nullptr; });
  Capture(after);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  // A single refusal makes the browser give up the file.
  EXPECT_EQ(FailedAllocations(), 1);
  EXPECT_EQ(MessageBoxText(shown), "Not enough storage to browse " + programDir.Path("admingd.lst") + ".");
  EXPECT_THAT(shown, HasSubstr("Cancel"));
  EXPECT_THAT(after, Not(HasSubstr("admingd.lst")));
  EXPECT_TRUE(reserveBack);
}

// A read that the system fails for want of memory (DOS error 8) is running out of
// memory, not a read error.
TEST_F(BrowserTest, ReadFailingForWantOfMemoryTakesTheOutOfMemoryPath) {
  programDir.Write("admingd.lst", kText);
  // Reads fail for as long as this object exists. Being optional, it can be created and destroyed
  // by steps of the script, so that only the reads made while the guide opens are hit.
  std::optional<test::ReadsFail> fail;
  std::string shown;
  screen.then([&] { fail.emplace(0, ENOMEM); });
  OpenGuide();
  screen.then([&] { fail.reset(); });
  Capture(shown);
  screen.keys({tv::kbEnter, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(MessageBoxText(shown), "Not enough storage to browse " + programDir.Path("admingd.lst") + ".");
}

TEST_F(BrowserTest, SecondFailureBeforeTheReserveIsBackIsFatal) {
  std::string text = "first line\n" + std::string(200, 'm') + "\n";
  programDir.Write("admingd.lst", text);
  // The fatal path ends the process itself, so it runs in a child whose exit code can be checked.
  ChildResult child = RunInChild([&] {
    std::string shown;
    // The first refusal calls the handler, and the retry of the same allocation is refused as
    // well, before the reserve could be taken back.
    screen.then([] { FailAllocationsOfSize(201, 2); });
    OpenGuide();
    // Printed while the message stands, since the program ends after it and nothing following
    // Run() can be relied on.
    screen.then([&] { std::fputs(MessageBoxText(screen.screen().text()).c_str(), stdout); });
    screen.key(tv::kbEnter);
    Run();
  });
  EXPECT_EQ(child.exitCode, 16);
  EXPECT_THAT(child.output,
              HasSubstr("Not enough memory to continue. Program will terminate when you exit from this message box."));
}

}  // namespace
}  // namespace guardd_test

namespace guardd_test {
namespace {

// The files that ship beside the program open in the browse window.
class ShippedFilesTest : public GuardHarness, public ::testing::WithParamInterface<const char*> {
 protected:
  // The harness gives the program a directory of its own, so the shipped files are copied there.
  // The help file already carries its short name.
  void CopyShipped() {
    for (const char* name : {"VIGDOS10.HLP", "admingd.lst", "adminfo.lst", "palette.vgd"}) {
      std::filesystem::copy_file(std::string(VIGILOR_PROGRAM_DIR) + "/" + name, programDir.Path(name));
    }
  }
};

TEST_P(ShippedFilesTest, OpensFromTheHelpMenu) {
  CopyShipped();
  std::string shown;
  tv::uchar title = 0;
  screen.key(tv::altCode('H'));
  // The parameter is a string of one letter, the key that picks the item in the Help menu.
  screen.key(tv::charKey(static_cast<unsigned char>(GetParam()[0])));
  // Text and colour are taken in one step, so that both come from the same screen.
  screen.then([&] {
    shown = screen.screen().text();
    title = screen.screen().at(0, 0).attr;
  });
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  // At least two digits, so a file that opened with fewer than ten lines would fail here.
  EXPECT_THAT(shown, ::testing::ContainsRegex(" \\*\\*\\* [0-9][0-9]+ lines "));
  EXPECT_THAT(shown, HasSubstr("Vigilor/DOS Administrator - "));
  EXPECT_EQ(title, 0x1E);  // the example palette file holds the built-in colours
}

INSTANTIATE_TEST_SUITE_P(Items, ShippedFilesTest, ::testing::Values("g", "a", "p"));

// Shares the fixture of the parameterized test but runs once, so GetParam() must not be called
// here.
TEST_F(ShippedFilesTest, ProductInformationShowsTheKitsVersion) {
  CopyShipped();
  std::string shown;
  screen.keys({tv::altCode('H'), tv::charKey('p')});
  Capture(shown);
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  // The version comes from the build settings, so the shipped text has to be kept in step with
  // them. The closing blank keeps a longer version that merely begins the same from matching.
  EXPECT_THAT(shown, HasSubstr(std::string("Version      ") + vigilor::build::kVersion + " "));
}

}  // namespace
}  // namespace guardd_test
