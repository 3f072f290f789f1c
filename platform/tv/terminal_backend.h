// The screen on a real terminal through ncursesw: code page 437 shown as Unicode, the
// 16 text colours, keys, the mouse where the terminal reports it, and resizing. The
// terminal is put back as it was found at exit, after a fatal signal too.
#pragma once

#include <deque>
#include <string>

#include "platform/tv/backend.h"
#include "platform/tv/key_decoder.h"
#include "platform/tv/terminal_charset.h"

namespace tv {

class TTerminalBackend : public TBackend {
 public:
  // Takes the terminal on standard input and output; ok() tells whether it could, and
  // failure() why not, in a line for the user.
  TTerminalBackend();
  ~TTerminalBackend() override;
  bool ok() const { return active_; }
  const std::string& failure() const { return failure_; }

  TPoint size() override;
  DisplayKind displayKind() override { return kind_; }
  bool getEvent(TEvent& event, bool wait) override;
  void flush(const TScreen& screen) override;
  void suspend() override;
  void resume() override;
  void stuffKey(ushort keyCode) override { queue_.push_back(TEvent::key(keyCode)); }
  bool kittyKeyboard() const { return kitty_; }

  // Puts the terminal back as it was; safe to call more than once, and from a signal.
  static void restoreTerminal();

 private:
  void start();
  void stop();
  void buildLeave();
  void followKeyboardAnswer();
  void takeTerminalAgain();
  bool readInput(int timeoutMs);
  void decode(bool final);
  void initColors();

  bool active_ = false;
  std::string failure_;
  bool kitty_ = false;
  bool utf8_ = true;  // the locale shows Unicode; else its 8-bit set and the line drawing set
  TerminalCharset charset_;
  DisplayKind kind_ = DisplayKind::Color;
  TKeyDecoder decoder_;
  std::deque<TEvent> queue_;
  bool buttonHeld_ = false;
  TPoint lastMouse_;
};

}  // namespace tv
