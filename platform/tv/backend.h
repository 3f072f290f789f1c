// What the framework needs from a screen: events in, cells out.
#pragma once

#include <functional>

#include "platform/tv/event.h"
#include "platform/tv/screen.h"

namespace tv {

enum class DisplayKind { Color, BlackWhite, Monochrome };

class TBackend {
 public:
  virtual ~TBackend() = default;
  // The size of the screen in cells.
  virtual TPoint size() = 0;
  virtual DisplayKind displayKind() = 0;
  // The next event; waits when `wait` is set, else answers false at once when none is
  // pending. A waiting call may also answer false (a resize or a timeout).
  virtual bool getEvent(TEvent& event, bool wait) = 0;
  // Shows the screen.
  virtual void flush(const TScreen& screen) = 0;
  // Hands the terminal back for a while (Shell to DOS), and takes it again.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Puts a key into the keyboard buffer, behind the keys already typed.
  virtual void stuffKey(ushort keyCode) = 0;

  // The keyboard interrupt: called after each press or release the keyboard reports,
  // once the backend has taken the key in. Returns the hook it replaces.
  using KeyboardHook = std::function<void()>;
  KeyboardHook setKeyboardHook(KeyboardHook hook) {
    std::swap(hook, keyboardHook_);
    return hook;
  }

 protected:
  void keyboardInterrupt() {
    if (keyboardHook_) keyboardHook_();
  }

 private:
  KeyboardHook keyboardHook_;
};

}  // namespace tv
