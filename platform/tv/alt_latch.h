// Alt pressed alone opens the menu bar: on every keyboard interrupt the shift state is
// read, and the first report of a held Alt puts F10 into the keyboard buffer.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/tv/backend.h"

namespace tv {

class TAltKeyLatch {
 public:
  using ShiftStateSource = std::function<std::uint8_t()>;
  explicit TAltKeyLatch(ShiftStateSource shiftState);

  // One keyboard interrupt: stuffs F10 into `keyboard` once per press of Alt.
  void onKeyboardInterrupt(TBackend& keyboard);
  bool latched() const { return latch_ != 0; }

 private:
  ShiftStateSource shiftState_;
  std::uint8_t latch_ = 0;
};

}  // namespace tv
