/*
 * Keyboard interrupts can come many times while Alt is down, so the latch silences the later ones
 * until a reading without Alt.
 */
#include "platform/tv/alt_latch.h"

#include "platform/dos/keyboard.h"

namespace tv {

TAltKeyLatch::TAltKeyLatch(ShiftStateSource shiftState) : shiftState_(std::move(shiftState)) {}

void TAltKeyLatch::onKeyboardInterrupt(TBackend& keyboard) {
  bool altHeld = (shiftState_() & dos::kShiftAlt) != 0;
  if (altHeld && latch_ == 0) {
    keyboard.stuffKey(kbF10);
    latch_ = 1;
  } else if (!altHeld) {
    latch_ = 0;
  }
}

}  // namespace tv
