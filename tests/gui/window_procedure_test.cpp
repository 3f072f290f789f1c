// The plain Windows API on the engine: a window procedure, the program's own message loop
// and a message box's loop that keeps dispatching the queue.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "platform/win/instance.h"
#include "platform/win/window_procedure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_program_test.h"

namespace {

using gui::Driver;

void StartEngine() { test::StartWindowEngine("gui_tests"); }

// Messages from WM_USER up are free for a program's own use, so these cannot clash with system
// ones. kNote has no case in Procedure: it is recorded and then falls through to DefWindowProc.
constexpr win::UINT kOpenBox = win::WM_USER + 1, kNote = win::WM_USER + 2;

// What the window procedure heard, and how it answers. Touched on the loop's thread only.
struct Heard {
  // Tests compare this list exactly, so the two kinds whose number depends on timing and
  // repainting stay out.
  std::vector<win::UINT> messages;  // all but WM_PAINT and WM_TIMER
  int timerTicks = 0;
  // Returned for WM_CREATE: 0 lets the window be made, -1 makes CreateWindow give back null.
  win::LRESULT createResult = 0;
  bool refuseToOpen = false;
};
// Global because a window procedure is a plain function pointer and can carry no captured state.
// SetUp clears it for each test, and tests that run several rounds clear it again themselves.
Heard heard;

win::LRESULT Procedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  // Recorded before the switch, so a message counts as heard even when its answer is a refusal.
  if (message != win::WM_PAINT && message != win::WM_TIMER) heard.messages.push_back(message);
  switch (message) {
    case win::WM_CREATE: return heard.createResult;
    case win::WM_TIMER: ++heard.timerTicks; return 0;
    case kOpenBox:
      // With no callback the timer arrives as WM_TIMER in this same procedure, about every 10 ms.
      // MessageBox does not return until it is answered, so the procedure is re-entered for those
      // ticks while this call is still waiting.
      win::SetTimer(window, 1, 10, nullptr);
      win::MessageBox(window, "Waiting", "Box", win::MB_ICONSTOP);
      win::KillTimer(window, 1);
      return 0;
    case win::WM_QUERYOPEN:
      // Zero keeps the window an icon; otherwise DefWindowProc gives the answer that lets it open.
      if (heard.refuseToOpen) return 0;
      break;
    // The 3 travels as the wParam of WM_QUIT and comes out as the exit code of Run.
    case win::WM_DESTROY: win::PostQuitMessage(3); return 0;
    default: break;
  }
  return win::DefWindowProc(window, message, wParam, lParam);
}

class WindowProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    heard = Heard{};
    instance_ = win::OpenInstance(temp_.Path("plain"), resources_);
    win::WNDCLASS windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance_;
    windowClass.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    windowClass.hbrBackground = win::GetStockObject(win::WHITE_BRUSH);
    windowClass.lpszClassName = "PLAIN";
    ASSERT_NE(win::RegisterClass(&windowClass), 0);
    // The same name a second time in the same instance must yield 0, while the first registration
    // stays usable for Create.
    EXPECT_EQ(win::RegisterClass(&windowClass), 0) << "one class of a name for an instance";
  }
  void TearDown() override { win::CloseInstance(instance_); }

  win::HWND Create() {
    return win::CreateWindow("PLAIN", "Plain", win::WS_OVERLAPPEDWINDOW, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                             win::CW_USEDEFAULT, win::CW_USEDEFAULT, nullptr, nullptr, instance_, nullptr);
  }

  // A program with a message loop of its own on one window: its exit code, or -1 without a
  // window. `start` runs before the loop.
  int Run(const std::function<void(win::HWND)>& start, const std::function<void(Driver&)>& script) {
    return gui::RunScripted(
        [&] {
          win::HWND window = Create();
          if (!window) return -1;
          win::ShowWindow(window, win::SW_SHOWNORMAL);
          win::UpdateWindow(window);
          // Messages posted here wait in the queue until the loop below fetches them.
          start(window);
          win::MSG msg;
          // GetMessage returns zero on WM_QUIT but still fills in msg, which is why wParam can be
          // read after the loop.
          while (win::GetMessage(&msg, nullptr, 0, 0)) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
          }
          return static_cast<int>(msg.wParam);
        },
        script);
  }

  test::TempDir temp_;
  win::Resources resources_;
  win::HINSTANCE instance_ = nullptr;
};

TEST_F(WindowProcedureTest, PostedMessagesComeInOrderAndTheQuitMessageEndsTheLoop) {
  int status = Run(
      [](win::HWND window) {
        win::PostMessage(window, kNote, 0, 0);
        win::PostMessage(window, win::WM_CLOSE, 0, 0);
        win::PostMessage(window, kNote + 1, 0, 0);
      },
      [](Driver&) {});
  EXPECT_EQ(status, 3);
  // WM_CLOSE destroys the window by default; what was posted behind it has no window left
  EXPECT_EQ(heard.messages, (std::vector<win::UINT>{win::WM_CREATE, kNote, win::WM_CLOSE, win::WM_DESTROY}));
}

TEST_F(WindowProcedureTest, AMessageBoxsLoopKeepsDispatchingTimersAndPostedMessages) {
  for (int round = 0; round < 2; ++round) {  // a second program after the first one's quit
    SCOPED_TRACE(round);
    // SetUp runs once per test, not per round, so ticks and messages of the first round would
    // otherwise satisfy the second.
    heard = Heard{};
    win::HWND window = nullptr;
    int status = Run([&](win::HWND made) {
      window = made;
      win::PostMessage(made, kOpenBox, 0, 0);
    }, [&](Driver& driver) {
      ASSERT_TRUE(driver.WaitForModal("Box").IsMessageBox());
      // The timer lives only from just before the box to just after it, so these ticks can only
      // have come through the box's own loop.
      EXPECT_TRUE(driver.WaitFor([] { return heard.timerTicks >= 3; })) << "WM_TIMER inside the box";
      driver.CallVoid([&] { win::PostMessage(window, kNote, 0, 0); });
      // Ticks go on arriving but are not recorded, so they cannot push kNote from the end of the
      // list.
      EXPECT_TRUE(driver.WaitFor([] { return heard.messages.back() == kNote; })) << "posted inside the box";
      // Still one modal level: dispatching the note neither closed the box nor stacked another on
      // it.
      EXPECT_EQ(driver.Modal().depth, 1);
      driver.AnswerMessageBox();
      ASSERT_TRUE(driver.WaitForNoModal());
      // Posted only once the box is gone, so the program's own loop handles it and ends with 3.
      driver.CallVoid([&] { win::PostMessage(window, win::WM_CLOSE, 0, 0); });
    });
    EXPECT_EQ(status, 3);
  }
}

TEST_F(WindowProcedureTest, TheAnswerToQueryOpenDecidesWhetherTheIconOpens) {
  for (bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "refused" : "left to the default");
    heard = Heard{};
    heard.refuseToOpen = refuse;
    Run([](win::HWND window) { win::ShowWindow(window, win::SW_SHOWMINNOACTIVE); }, [&](Driver& driver) {
      ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().iconic; }));
      driver.RestoreIcon();
      if (refuse) {
        // The icon state alone would look the same before the request is handled, so the count
        // proves that the procedure was really asked.
        ASSERT_TRUE(driver.WaitFor([] { return std::count(heard.messages.begin(), heard.messages.end(), win::WM_QUERYOPEN) == 1; }));
        driver.RestoreIcon();  // asked again: still an icon to be asked
        ASSERT_TRUE(driver.WaitFor([] { return std::count(heard.messages.begin(), heard.messages.end(), win::WM_QUERYOPEN) == 2; }));
        EXPECT_TRUE(driver.Main().iconic);
      } else {
        EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().iconic; }));
      }
    });
  }
}

TEST_F(WindowProcedureTest, AWindowIsMadeOnlyOfAKnownClassThatAcceptsItsCreation) {
  // No class of this name is registered, so creation fails without reaching Procedure and leaves
  // no WM_CREATE in the list below.
  EXPECT_EQ(win::CreateWindow("OTHER", "Other", win::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              instance_, nullptr),
            nullptr);
  heard.createResult = -1;
  EXPECT_EQ(Create(), nullptr);
  heard.createResult = 0;
  win::HWND window = Create();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(win::IsWindow(window));
  // SendMessage calls the procedure directly and needs no loop: when it returns, DefWindowProc has
  // already destroyed the window.
  EXPECT_EQ(win::SendMessage(window, win::WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(win::IsWindow(window));
  // Two WM_CREATE, one from the refused window and one from the accepted. The refused one gets no
  // WM_DESTROY, so it posts no quit message either.
  EXPECT_EQ(heard.messages, (std::vector<win::UINT>{win::WM_CREATE, win::WM_CREATE, win::WM_CLOSE, win::WM_DESTROY}));
  win::MSG msg;
  // Does not block, since the quit message is already pending.
  EXPECT_FALSE(win::GetMessage(&msg, nullptr, 0, 0)) << "the quit message of WM_DESTROY";
  EXPECT_EQ(msg.message, win::WM_QUIT);
  EXPECT_EQ(msg.wParam, 3);
}

}  // namespace
