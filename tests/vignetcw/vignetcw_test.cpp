// VIGNETCW on the offscreen platform: its start-up failures, the icon, alerts and the end.
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include "platform/ipx/nwipxspx.h"
#include "tests/alert/child_process.h"
#include "tests/vignetcw/vignetcw_fixture.h"

namespace vignetcw_test {
namespace {

using gui::automation::ModalState;
using namespace std::chrono_literals;

constexpr char kNoIpxText[] =
    "Unable to initialize IPX.\n\rPlease ensure that you have the updated network drivers.";

// A task of the test's own on the Windows IPX library, for holding a socket and looking at
// what the program left behind.
class TestTask {
 public:
  TestTask() { status_ = nwipxspx::IPXInitialize(&task_, 1, 576); }
  ~TestTask() {
    if (status_ == 0) nwipxspx::IPXSPXDeinit(task_);
  }
  bool ready() const { return status_ == 0; }
  int Open(uint16_t socket) {
    uint16_t inPacketOrder = ipx::PacketOrder(socket);
    return nwipxspx::IPXOpenSocket(task_, &inPacketOrder, 0);
  }
  int Close(uint16_t socket) { return nwipxspx::IPXCloseSocket(task_, ipx::PacketOrder(socket)); }

 private:
  uint32_t task_ = 0;
  int status_ = -1;
};

// Whether the library still knows the task the program was given.
bool TaskKnown(uint32_t task) {
  uint8_t address[12] = {}, hop[6];
  uint16_t time;
  return nwipxspx::IPXGetLocalTarget(task, address, hop, &time) == 0;
}

// A window holding every timer the system has.
class AllTimersTaken {
 public:
  AllTimersTaken() {
    for (int id = 1; gui::TimerCount() < 32; ++id) gui::StartTimer(&holder_, &sink_, id, 3'600'000);
  }

 private:
  gui::EventSink sink_;
  QWidget holder_;
};

// Whether the alert box up now shows its whole text: the box lies on the screen and the
// text, wrapped as the box draws it, is no wider than the box's text area.
// The alert's box, which comes unasked (not modal).
QMessageBox* AlertBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = dynamic_cast<gui::MessageBox*>(widget);
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

bool TheBoxShowsItsWholeText() {
  QMessageBox* box = AlertBox();
  auto* label = box ? box->findChild<QLabel*>("qt_msgbox_label") : nullptr;
  if (!label) return false;
  QRect area = label->contentsRect();
  QRect laidOut = QFontMetrics(label->font()).boundingRect(area, Qt::TextWordWrap, label->text());
  return box->screen()->availableGeometry().contains(box->frameGeometry()) && laidOut.width() <= area.width() &&
         laidOut.height() <= area.height();
}

// Whether the box up now lays its text out as these lines, one under the other from the
// left, would be: a line break in the text moves on to the next line and shows nothing.
bool TheBoxShowsTheLines(const QString& lines) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  auto* label = box ? box->findChild<QLabel*>("qt_msgbox_label") : nullptr;
  if (!label) return false;
  QRect area = label->contentsRect();
  QFontMetrics metrics(label->font());
  return metrics.boundingRect(area, Qt::TextWordWrap, label->text()) ==
         metrics.boundingRect(area, Qt::TextWordWrap, lines);
}

struct StartFailure {
  const char* name;
  const char* text;
  long heapSize;          // -1: the heap as the system gives it
  bool withServer;        // IPX_SERVER names the test's relay
  bool socketTaken;       // the test holds the client's socket
  bool timersTaken;
  bool ipxInitialized;    // the program's IPX initialisation succeeded
};

// Each failure: its box over the window shown normally, the end after OK, and nothing left
// behind of what had succeeded; what had not succeeded is not undone.
TEST_F(VignetCwTest, EachStartUpFailureShowsItsBoxAndEndsAfterOk) {
  const StartFailure cases[] = {
      {"no memory for either", vignetcw::kNoMemory, 0, true, false, false, false},
      {"memory for the socket, not for the task", vignetcw::kNoMemory, 3, true, false, false, false},
      {"no tunnel server", kNoIpxText, -1, false, false, false, false},
      {"the socket is taken", vignetcw::kNoSocket, -1, true, true, false, true},
      {"no timer is left", vignetcw::kNoTimer, -1, true, false, true, true},
  };
  for (const StartFailure& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackRelay relay;
    ASSERT_TRUE(relay.running());
    test::ServerSetting server(c.withServer ? relay.text() : "");
    TestTask holder;
    if (c.socketTaken) {
      ASSERT_TRUE(holder.ready());
      ASSERT_EQ(holder.Open(alert::kWindowsClientSocket), 0);
    }
    std::optional<AllTimersTaken> timers;
    if (c.timersTaken) timers.emplace();
    win::SetLocalHeapSizeForTesting(c.heapSize);

    uint32_t programTask = 0;
    int status = Run([&](gui::Driver& driver) {
      ModalState box = driver.WaitForModal(vignetcw::kErrorCaption);
      ASSERT_TRUE(box.IsMessageBox());
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.icon, gui::BoxIcon::Stop);
      EXPECT_EQ(box.depth, 1);
      QString lines = QString::fromLatin1(c.text).replace("\n\r", "\n");
      EXPECT_TRUE(driver.Call<bool>([&] { return TheBoxShowsTheLines(lines); }));
      gui::automation::MainWindowState main = driver.Main();
      EXPECT_EQ(main.title, "VIGNETCW");
      EXPECT_TRUE(main.visible && !main.iconic) << "shown normally while it starts";
      programTask = driver.Call<uint32_t>([] { return vignetcw::ipxTaskID ? *vignetcw::ipxTaskID : 0u; });
      driver.AnswerMessageBox();
      EXPECT_TRUE(WaitForEnd(driver)) << "the program ends after OK";
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vignetcw::initDone, 0);
    EXPECT_EQ(win::LocalHeapInUse(), 0) << "the storage that was allocated is freed";
    if (c.ipxInitialized) {
      EXPECT_FALSE(TaskKnown(programTask)) << "the IPX library is released";
    }
    if (c.socketTaken) {
      EXPECT_EQ(holder.Close(alert::kWindowsClientSocket), 0) << "a socket it did not open stays";
    }
    if (c.timersTaken) {
      EXPECT_EQ(gui::TimerCount(), 32);
    }
  }
}

TEST_F(VignetCwTest, TheIconOpenedBeforeAnyAlertSaysSoAndStaysAnIcon) {
  test::LoopbackRelay relay;
  test::ServerSetting server(relay.text());
  int status = Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    EXPECT_TRUE(driver.Main().hasIcon);
    ExpectIconShows(driver, "Last received messages none.");
  });
  EXPECT_EQ(status, 0);
}

// On an alert the packet is taken out and the listen posted again, then the answer goes
// out and the box comes up after the stop beep; the text stays for the icon.
TEST_F(VignetCwTest, AnAlertIsAnsweredThenShownAfterABeepAndKeptForTheIcon) {
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  int status = Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    int beeps = driver.Beeps();
    alertServer.SendAlert("Virus found on F:\\DATA\\REPORT.DOC");
    ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
    ASSERT_TRUE(box.IsMessageBox());
    EXPECT_EQ(box.text, "Virus found on F:\\DATA\\REPORT.DOC");
    EXPECT_EQ(box.icon, gui::BoxIcon::Stop);
    EXPECT_EQ(driver.Beeps(), beeps + 1);
    EXPECT_EQ(driver.Call<gui::BeepKind>(gui::LastBeep), gui::BeepKind::Stop);
    // while the box is up the answer has gone out and the listen is posted again
    EXPECT_EQ(alertServer.Answer(3s), alert::kShown);
    EXPECT_TRUE(driver.Call<bool>([] { return vignetcw::client.receiveIpxECB.inUseFlag != 0; }));
    EXPECT_EQ(driver.Call<int>([] { return vignetcw::messageDisplayed; }), 1);
    // A box of an icon stands on its own, not hidden with the icon; it came unasked: above
    // every window, not modal (Qt would activate it) and taking no focus until clicked.
    EXPECT_TRUE(driver.Call<bool>([] {
      auto* shown = static_cast<gui::MessageBox*>(AlertBox());
      return shown && shown->parentWidget() == nullptr && shown->Unasked() && !shown->isModal() &&
             shown->testAttribute(Qt::WA_ShowWithoutActivating) && (shown->windowFlags() & Qt::WindowStaysOnTopHint) &&
             (shown->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    })) << "the alert's box is no unasked box of its own";
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
    EXPECT_TRUE(driver.Main().iconic);
    EXPECT_EQ(driver.Call<int>([] { return vignetcw::messageDisplayed; }), 0);
    ExpectIconShows(driver, "Virus found on F:\\DATA\\REPORT.DOC");
  });
  EXPECT_EQ(status, 0);
}

// The relay ends and starts again on its port, knowing no station: the library registers
// the program's station again by itself, so that an alert 5 s after the relay is back is
// answered and shown; nothing about it is shown meanwhile.
TEST_F(VignetCwTest, AlertsReachItAgainWithinFiveSecondsOfTheRelaysRestart) {
  auto relay = std::make_unique<test::LoopbackRelay>();
  ASSERT_TRUE(relay->running());
  const uint16_t port = relay->port();
  test::ServerSetting setting(relay->text());
  ::setenv("IPX_KEEPALIVE", "0.75", 1);  // a sign of life soon after the restart
  int status = Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    relay.reset();
    relay = std::make_unique<test::LoopbackRelay>(port);
    ASSERT_TRUE(relay->running()) << "the port was taken meanwhile";
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None) << "nothing said";
    test::AlertServer alertServer(relay->address(), alert::kWindowsClientSocket);
    alertServer.SendAlert("after the restart");
    EXPECT_EQ(alertServer.Answer(3s), alert::kShown);
    ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
    ASSERT_TRUE(box.IsMessageBox());
    EXPECT_EQ(box.text, "after the restart");
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  ::unsetenv("IPX_KEEPALIVE");
  EXPECT_EQ(status, 0);
}

TEST_F(VignetCwTest, ASecondAlertDuringTheBoxIsAnsweredAndNotShown) {
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    alertServer.SendAlert("first");
    ASSERT_TRUE(driver.WaitForModal(vignetcw::kAlertCaption).IsMessageBox());
    ASSERT_EQ(alertServer.Answer(3s), alert::kShown);
    int beeps = driver.Beeps();
    alertServer.SendAlert("second");
    EXPECT_EQ(alertServer.Answer(3s), alert::kShown) << "answered from inside the first box";
    ModalState box = driver.Modal();
    EXPECT_EQ(box.text, "first");
    EXPECT_EQ(box.depth, 1);
    EXPECT_EQ(driver.Beeps(), beeps);
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
    // the icon still has the first text, and no box for the second comes after it
    ExpectIconShows(driver, "first");
  });
}

// Texts as the frame carries them: empty, no number in the length field, longer than the
// old 59-character store, and as long as a frame can hold.
TEST_F(VignetCwTest, AlertTextsAreShownWholeAndKept) {
  struct Case {
    const char* name;
    std::string frame;
    std::string shown;
  };
  const std::string longest(alert::kMaxDataLength, 'L');
  const std::string hundred = std::string(99, 'x') + "!";
  const Case cases[] = {
      {"empty", test::AlertFrame(""), ""},
      {"no number in the length field", test::RawFrame(alert::kAlert, "ab", "text"), ""},
      {"a zero byte ends the text", test::RawFrame(alert::kAlert, std::string("9\0", 2), std::string("abc\0def\0g", 9)),
       "abc"},
      {"longer than 59 characters", test::AlertFrame(hundred), hundred},
      {"the longest a frame holds", test::AlertFrame(longest), longest},
      {"long words among short ones", test::AlertFrame("Virus in " + std::string(120, 'p') + " and " + hundred),
       "Virus in " + std::string(120, 'p') + " and " + hundred},
  };
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      alertServer.SendFrame(c.frame);
      ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
      ASSERT_TRUE(box.IsMessageBox());
      EXPECT_EQ(box.text, c.shown);
      EXPECT_EQ(box.icon, gui::BoxIcon::Stop);
      EXPECT_TRUE(driver.Call<bool>(TheBoxShowsItsWholeText));
      EXPECT_EQ(alertServer.Answer(3s), alert::kShown);
      driver.AnswerMessageBox();
      ASSERT_TRUE(driver.WaitForNoModal());
      EXPECT_EQ(driver.Call<std::string>([] { return std::string(vignetcw::msgString); }), c.shown);
      ExpectIconShows(driver, c.shown);
    }
  });
}

// Alerts come in code page 437: the box shows the characters the bytes mean there, those
// that the Windows set lacks included, and keeps the bytes.
TEST_F(VignetCwTest, AnAlertsCodePage437TextShowsItsCharacters) {
  const std::string bytes = "Virus \x82 \xCD\xB0 Gr\x94\xE1" "e";
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    alertServer.SendAlert(bytes);
    ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
    ASSERT_TRUE(box.IsMessageBox());
    EXPECT_EQ(box.text, "Virus é ═░ Größe");
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
    EXPECT_EQ(driver.Call<std::string>([] { return std::string(vignetcw::msgString); }), bytes);
    ExpectIconShows(driver, "Virus é ═░ Größe");
  });
}

// A packet that is not an alert gets no answer and shows nothing; the listen is posted
// again after it, so the alert behind it comes through.
TEST_F(VignetCwTest, APacketThatIsNoAlertIsNeitherAnsweredNorShown) {
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    alertServer.SendFrame(test::RawFrame(alert::kClientGeneralPacket, std::string("1\0", 2), "\x01"));
    // one listen only: the next packet is sent once this one has been taken in
    ASSERT_TRUE(driver.WaitFor([] {
      return vignetcw::client.receiveIpxBuf[alert::kGeneralCodeAt] == alert::kClientGeneralPacket &&
             vignetcw::client.receiveIpxECB.inUseFlag != 0;
    }));
    alertServer.SendAlert("behind it");
    ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
    EXPECT_EQ(box.text, "behind it");
    EXPECT_EQ(alertServer.Answer(3s), alert::kShown);
    EXPECT_EQ(alertServer.Answer(300ms), std::nullopt) << "one answer only";
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
  });
}

// A second copy started while one runs for the user ends at once with 0 and shows nothing:
// it has no window class of its own (the first copy's served it on the old system), so no
// window. The first goes on answering, alone.
TEST_F(VignetCwTest, ASecondCopyEndsAtOnceAndTheFirstGoesOn) {
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    test::ChildProcess second({std::string(VIGILOR_PROGRAM_DIR) + "/vignetcw"});
    std::vector<std::string> printed;
    EXPECT_EQ(second.Finish(&printed, 10s), 0);
    EXPECT_TRUE(printed.empty());
    alertServer.SendAlert("still here");
    EXPECT_EQ(driver.WaitForModal(vignetcw::kAlertCaption).text, "still here");
    EXPECT_EQ(alertServer.Answer(3s), alert::kShown);
    EXPECT_EQ(alertServer.Answer(300ms), std::nullopt) << "one station answers";
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
  });
}

// Closing the window (as from the icon's system menu) removes the timer, closes the socket
// and releases the IPX library, and frees the storage; the program ends with 0.
TEST_F(VignetCwTest, ClosingTheWindowUndoesTheStartAndEnds) {
  test::LoopbackRelay relay;
  test::ServerSetting server(relay.text());
  TestTask observer;  // keeps the library up, so that what the program left can be seen
  ASSERT_TRUE(observer.ready());
  uint32_t programTask = 0;
  int timersBefore = gui::TimerCount();
  int status = Run([&](gui::Driver& driver) {
    ASSERT_TRUE(WaitForIcon(driver));
    EXPECT_EQ(driver.Call<int>(gui::TimerCount), timersBefore + 1);
    programTask = driver.Call<uint32_t>([] { return *vignetcw::ipxTaskID; });
    EXPECT_NE(observer.Open(alert::kWindowsClientSocket), 0) << "the program holds its socket";
    int timersAfterClose = driver.Call<int>([] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == "VIGNETCW") widget->close();
      }
      return gui::TimerCount();
    });
    EXPECT_EQ(timersAfterClose, timersBefore) << "the timer is killed";
    EXPECT_TRUE(WaitForEnd(driver));
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(TaskKnown(programTask));
  EXPECT_EQ(observer.Open(alert::kWindowsClientSocket), 0) << "the socket was closed";
  EXPECT_EQ(win::LocalHeapInUse(), 0);
}

}  // namespace
}  // namespace vignetcw_test
