// Drives a window program from a test's own thread while the program's loop runs on
// the main thread: each call is carried out on the loop and waited for.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/gui/automation.h"

namespace gui {

class Driver {
 public:
  // Runs fn on the loop's thread and returns its result.
  template <class Result>
  Result Call(std::function<Result()> fn) {
    Result result{};
    CallVoid([&] { result = fn(); });
    return result;
  }
  void CallVoid(std::function<void()> fn);

  // Polls the condition on the loop's thread until it holds; false after the time.
  bool WaitFor(std::function<bool()> condition, int timeoutMilliseconds = 5000);
  // The topmost modal window once it is a dialog or message box with this caption (and,
  // for a message box, once it is shown); kind None when none comes in time.
  automation::ModalState WaitForModal(const std::string& caption, int timeoutMilliseconds = 5000);
  automation::ModalState WaitForMessageBox(int timeoutMilliseconds = 5000);
  // Waits until no modal window is open.
  bool WaitForNoModal(int timeoutMilliseconds = 5000);

  automation::ModalState Modal();
  automation::MainWindowState Main();
  HelpState Help();
  int Beeps();

  bool SetText(int id, const std::string& utf8);
  bool TypeText(int id, const std::string& utf8);
  bool PressButton(int id);
  void PressKey(int key, int modifiers = 0);
  void HoldKey(int key, int modifiers = 0);
  void ReleaseKey(int key, int modifiers = 0);
  bool WindowSystemKey(const std::string& caption, bool press, int key, int modifiers = 0);
  bool AnswerMessageBox();
  bool AnswerMessageBoxWith(BoxButton which);
  bool PressHelpButton(const std::string& text);
  bool OpenMenu(int command);
  void RestoreIcon();
  void MinimizeMain();
  bool Screenshot(automation::Shot which, const std::string& path);

  bool LoopEnded() const { return ended_; }

 private:
  friend int RunScripted(std::function<int()>, std::function<void(Driver&)>);
  std::atomic<bool> ended_{false};
};

// Runs the program on this thread (it must be the thread that started the engine) and
// the script on a thread of its own. When the script is done, whatever the program still
// shows is ended. Returns the program's result.
int RunScripted(std::function<int()> program, std::function<void(Driver&)> script);

}  // namespace gui
