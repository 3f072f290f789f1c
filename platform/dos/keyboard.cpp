/*
 * Keeps the shift-state byte in one plain variable that the setter replaces whole.
 */
#include "platform/dos/keyboard.h"

namespace dos {
namespace {
std::uint8_t shiftState = 0;
}

std::uint8_t ShiftState() { return shiftState; }
void SetShiftState(std::uint8_t state) { shiftState = state; }
int ActiveCodePage() { return 437; }

}  // namespace dos
