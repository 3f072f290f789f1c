#include "platform/tv/headless_backend.h"

#include <string>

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
  // The script is over but the program still waits: end it rather than hang. A program
  // that will not quit (a modal view that takes no cmQuit) fails the test with what it
  // showed, instead of spinning or ending the whole test program.
  ranDry_ = true;
  if (++dryCount_ > kMostQuitsAfterTheScript) throw ScriptRanDry(whatWasShown());
  event = TEvent::command(cmQuit);
  return true;
}

std::string THeadlessBackend::whatWasShown() const {
  std::string message = "the script ran out while the program still waited for input, and " +
                        std::to_string(kMostQuitsAfterTheScript) +
                        " cmQuit did not end it; the screen showed:";
  for (int y = 0; y < shown_.height(); ++y) {
    std::string line = shown_.row(y);
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    message += "\n" + std::to_string(y) + ": " + line.substr(0, line.find_last_not_of(' ') + 1);
  }
  return message;
}

void THeadlessBackend::flush(const TScreen& screen) {
  shown_ = screen;
  ++flushes_;
}

}  // namespace tv
