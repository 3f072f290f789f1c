// The BIOS keyboard state that resident code reads: the shift-state byte, and the
// code page the screen shows.
#pragma once

#include <cstdint>

namespace dos {

inline constexpr std::uint8_t kShiftRight = 0x01;
inline constexpr std::uint8_t kShiftLeft = 0x02;
inline constexpr std::uint8_t kShiftCtrl = 0x04;
inline constexpr std::uint8_t kShiftAlt = 0x08;

// The shift state (BIOS keyboard service 2). The keyboard driver of the screen sets
// it as keys are pressed and released.
std::uint8_t ShiftState();
void SetShiftState(std::uint8_t state);

// The active code page (DOS function 0x6601). The screens here show code page 437.
int ActiveCodePage();

}  // namespace dos
