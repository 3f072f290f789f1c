/*
 * Carries functions from a script's thread to the thread of qApp and blocks until each has run
 * there. The methods that query or operate windows wrap one automation function each and go
 * through CallVoid, directly or by way of Call; the waits repeat such calls with pauses between
 * them. RunScripted supplies both threads, and ended_ and scriptDone record that the program and
 * the script have finished.
 */
#include "platform/gui/driver.h"

#include <chrono>
#include <future>
#include <thread>

#include <QApplication>
#include <QTimer>

#include "platform/gui/engine.h"

namespace gui {
namespace {

constexpr int kPollMilliseconds = 10;
constexpr int kTearDownMilliseconds = 20;

}  // namespace

// Must not be called on the loop's own thread: the queued function could not start while wait()
// blocks that thread. If fn runs a nested event loop, the caller stays blocked until that loop
// ends too.
void Driver::CallVoid(std::function<void()> fn) {
  // Shared, because the queued function may still be inside set_value when the waiting thread
  // wakes and leaves.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  QMetaObject::invokeMethod(
      qApp,
      [fn = std::move(fn), done] {
        fn();
        // Set after fn, so that what fn wrote, such as the result in Call, is visible to the
        // waiting thread without a lock.
        done->set_value();
      },
      Qt::QueuedConnection);
  // No time limit: the loop answers while it runs, and RunScripted keeps answering after
  // the program has ended until the script is done.
  finished.wait();
}

// Tests at least once, even with a time of 0. With 25 ms and quick answers the tests come at about
// 0, 10 and 20 ms, and it gives up at about 30.
bool Driver::WaitFor(std::function<bool()> condition, int timeoutMilliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  do {
    if (Call<bool>(condition)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

automation::ModalState Driver::WaitForModal(const std::string& caption, int timeoutMilliseconds) {
  automation::ModalState found;
  WaitFor([&] {
    found = automation::Modal();
    return found.kind != automation::ModalState::Kind::None && found.caption == caption;
  }, timeoutMilliseconds);
  // After a timeout found still holds what the last poll saw, perhaps a window with another
  // caption.
  if (found.caption != caption) found = automation::ModalState{};
  return found;
}

automation::ModalState Driver::WaitForMessageBox(int timeoutMilliseconds) {
  automation::ModalState found;
  WaitFor([&] {
    found = automation::Modal();
    return found.IsMessageBox();
  }, timeoutMilliseconds);
  if (!found.IsMessageBox()) found = automation::ModalState{};
  return found;
}

bool Driver::WaitForNoModal(int timeoutMilliseconds) {
  return WaitFor([] { return automation::Modal().kind == automation::ModalState::Kind::None; },
                 timeoutMilliseconds);
}

automation::ModalState Driver::Modal() { return Call<automation::ModalState>(automation::Modal); }
automation::MainWindowState Driver::Main() { return Call<automation::MainWindowState>(automation::Main); }
HelpState Driver::Help() { return Call<HelpState>(automation::Help); }
int Driver::Beeps() { return Call<int>(automation::Beeps); }

// Capturing the arguments by reference works here and below because Call returns only after the
// lambda has run.
bool Driver::SetText(int id, const std::string& utf8) {
  return Call<bool>([&] { return automation::SetText(id, utf8); });
}
bool Driver::TypeText(int id, const std::string& utf8) {
  return Call<bool>([&] { return automation::TypeText(id, utf8); });
}
bool Driver::PressButton(int id) { return Call<bool>([&] { return automation::PressButton(id); }); }
void Driver::PressKey(int key, int modifiers) { CallVoid([&] { automation::PressKey(key, modifiers); }); }
void Driver::HoldKey(int key, int modifiers) { CallVoid([&] { automation::HoldKey(key, modifiers); }); }
void Driver::ReleaseKey(int key, int modifiers) { CallVoid([&] { automation::ReleaseKey(key, modifiers); }); }
bool Driver::WindowSystemKey(const std::string& caption, bool press, int key, int modifiers) {
  return Call<bool>([&] { return automation::WindowSystemKey(caption, press, key, modifiers); });
}
bool Driver::AnswerMessageBox() { return Call<bool>(automation::AnswerMessageBox); }
bool Driver::AnswerMessageBoxWith(BoxButton which) {
  return Call<bool>([&] { return automation::AnswerMessageBoxWith(which); });
}
bool Driver::PressHelpButton(const std::string& text) {
  return Call<bool>([&] { return automation::PressHelpButton(text); });
}
bool Driver::OpenMenu(int command) { return Call<bool>([&] { return automation::OpenMenu(command); }); }
void Driver::RestoreIcon() { CallVoid(automation::RestoreIcon); }
void Driver::MinimizeMain() { CallVoid(automation::MinimizeMain); }
bool Driver::Screenshot(automation::Shot which, const std::string& path) {
  return Call<bool>([&] { return automation::Screenshot(which, path); });
}

int RunScripted(std::function<int()> program, std::function<void(Driver&)> script) {
  Driver driver;
  std::atomic<bool> scriptDone{false};
  QTimer tearDown;
  QObject::connect(&tearDown, &QTimer::timeout, [] { automation::TearDown(); });
  std::thread runner([&] {
    script(driver);
    driver.CallVoid([&] {
      // Runs on the program's thread, where a QTimer living there must be started and where ended_
      // cannot change between test and start. The timer repeats until the program returns.
      if (!driver.ended_) tearDown.start(kTearDownMilliseconds);
    });
    scriptDone = true;
  });
  int result = program();
  driver.ended_ = true;
  tearDown.stop();
  // The script may outlast the program; without this loop its next call would never be answered
  // and join would hang.
  while (!scriptDone) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMilliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  runner.join();
  tearDown.stop();
  QCoreApplication::processEvents();
  return result;
}

}  // namespace gui
