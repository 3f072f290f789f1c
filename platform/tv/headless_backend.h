// A screen without a terminal, for tests: a script of events and checks goes in, the
// cells that were shown come out.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/tv/backend.h"

namespace tv {

// Thrown by the headless screen when its script is over and the program will not end:
// the test fails with what was on the screen, and the rest of the test program runs on.
class ScriptRanDry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class THeadlessBackend : public TBackend {
 public:
  explicit THeadlessBackend(int width = 80, int height = 25, DisplayKind kind = DisplayKind::Color);

  // Script steps, taken one by one whenever the program waits for input.
  void key(ushort keyCode);
  void keys(std::initializer_list<ushort> keyCodes);
  void text(const std::string& typed);  // one key per character
  void command(ushort command);
  void mouse(ushort what, TPoint where, uchar buttons = mbLeftButton);
  void click(TPoint where);  // press and release
  // Runs when the program is idle at that point. Steps that it adds come next, before
  // the rest of the script.
  void then(std::function<void()> step);
  // A lone press and release of Alt as the keyboard reports them: the shift state
  // changes and the keyboard interrupt runs.
  void altPress();
  void altRelease();
  // Events already typed: the program finds them pending at once.
  void typeAhead(ushort keyCode);

  // The cells last shown.
  const TScreen& screen() const { return shown_; }
  std::string row(int y) const { return shown_.row(y); }
  int flushes() const { return flushes_; }
  int suspends() const { return suspends_; }
  // Steps left when the program ended; when the script ran out while the program still
  // waited, it was sent cmQuit, and ranDry() tells.
  bool ranDry() const { return ranDry_; }
  std::size_t stepsLeft() const { return script_.size(); }

  void setSize(int width, int height);

  TPoint size() override { return {width_, height_}; }
  DisplayKind displayKind() override { return kind_; }
  bool getEvent(TEvent& event, bool wait) override;
  void flush(const TScreen& screen) override;
  void suspend() override { ++suspends_; }
  void resume() override {}
  void stuffKey(ushort keyCode) override { typed_.push_back(TEvent::key(keyCode)); }

 private:
  struct Step {
    TEvent event;
    std::function<void()> action;
  };
  static constexpr int kMostQuitsAfterTheScript = 1000;
  void push(TEvent event) { pushStep({event, nullptr}); }
  std::string whatWasShown() const;
  void pushStep(Step step);

  int width_, height_;
  DisplayKind kind_;
  std::deque<Step> script_;
  std::deque<TEvent> typed_;
  TScreen shown_;
  int flushes_ = 0;
  int suspends_ = 0;
  bool ranDry_ = false;
  bool inStep_ = false;
  std::size_t insertAt_ = 0;
  int dryCount_ = 0;
};

}  // namespace tv
