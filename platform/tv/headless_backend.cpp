/*
 * Feeds the framework from a script in place of a keyboard and mouse, and keeps a copy of the last
 * screen flushed. The input calls add events or callbacks to the script; getEvent hands out
 * typed-ahead keys first and then works through the script, running callbacks as it meets them.
 * What a callback adds to the script is inserted ahead of the remaining steps.
 */
#include "platform/tv/headless_backend.h"

#include <cstdlib>

#include "platform/dos/keyboard.h"

namespace tv {

THeadlessBackend::THeadlessBackend(int width, int height, DisplayKind kind)
    : width_(width), height_(height), kind_(kind), shown_(width, height) {}

void THeadlessBackend::key(ushort keyCode) { push(TEvent::key(keyCode)); }

void THeadlessBackend::keys(std::initializer_list<ushort> keyCodes) {
  for (ushort k : keyCodes) key(k);
}

void THeadlessBackend::text(const std::string& typed) {
  for (unsigned char c : typed) key(charKey(c));
}

void THeadlessBackend::command(ushort command) { push(TEvent::command(command)); }

void THeadlessBackend::mouse(ushort what, TPoint where, uchar buttons) {
  push(TEvent::mouseEvent(what, where, buttons));
}

void THeadlessBackend::click(TPoint where) {
  mouse(evMouseDown, where, mbLeftButton);
  mouse(evMouseUp, where, 0);
}

void THeadlessBackend::then(std::function<void()> step) { pushStep({TEvent{}, std::move(step)}); }

void THeadlessBackend::pushStep(Step step) {
  if (!inStep_) {
    script_.push_back(std::move(step));
    return;
  }
  // insertAt_ grows with each insertion, so a callback that adds A and then B gets them in that
  // order before the older steps.
  script_.insert(script_.begin() + static_cast<std::ptrdiff_t>(insertAt_++), std::move(step));
}

void THeadlessBackend::altPress() {
  then([this] {
    // The state changes before the interrupt, since the hook may read it.
    dos::SetShiftState(dos::ShiftState() | dos::kShiftAlt);
    keyboardInterrupt();
  });
}

void THeadlessBackend::altRelease() {
  then([this] {
    dos::SetShiftState(dos::ShiftState() & ~dos::kShiftAlt);
    keyboardInterrupt();
  });
}

void THeadlessBackend::typeAhead(ushort keyCode) { typed_.push_back(TEvent::key(keyCode)); }

void THeadlessBackend::setSize(int width, int height) {
  width_ = width;
  height_ = height;
}

bool THeadlessBackend::getEvent(TEvent& event, bool wait) {
  if (!typed_.empty()) {
    event = typed_.front();
    typed_.pop_front();
    return true;
  }
  // A poll without waiting leaves the script where it is; only a waiting call advances it.
  if (!wait) return false;
  while (!script_.empty()) {
    Step step = std::move(script_.front());
    script_.pop_front();
    if (!step.action) {
      event = step.event;
      return true;
    }
    inStep_ = true;
    insertAt_ = 0;
    step.action();
    inStep_ = false;
    if (!typed_.empty()) return getEvent(event, false);
    // A check may have changed what is shown; let the program draw again first.
    return false;
  }
  // The script is over but the program still waits: end it rather than hang.
  ranDry_ = true;
  // A program that goes on waiting after so many cmQuit events is aborted.
  if (++dryCount_ > 1000) std::abort();
  event = TEvent::command(cmQuit);
  return true;
}

void THeadlessBackend::flush(const TScreen& screen) {
  shown_ = screen;
  ++flushes_;
}

}  // namespace tv
