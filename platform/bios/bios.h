// The PC BIOS video service (interrupt 10h) and keyboard service (interrupt 16h), as far
// as the DOS alert client calls them, on the display that the program installs.
//
// The screen has one display page, page 0. Video modes: 3 (80 by 25 colour text) when the
// display shows colours and has at least 80 columns and 25 rows; 7 (monochrome text) when
// it shows none; 1 (a smaller colour text mode) when it shows colours on fewer cells.
#pragma once

#include <cstdint>

#include "platform/bios/display.h"

namespace bios {

// The registers of a call, by their 8-bit halves.
struct Registers {
  uint8_t al = 0, ah = 0;
  uint8_t bl = 0, bh = 0;
  uint8_t cl = 0, ch = 0;
  uint8_t dl = 0, dh = 0;
  uint16_t ax() const { return static_cast<uint16_t>(ah << 8 | al); }
};

// Video functions (AH).
inline constexpr uint8_t kSetCursorShape = 0x01;     // CH start, CL end
inline constexpr uint8_t kSetCursorPosition = 0x02;  // BH page, DH row, DL column
inline constexpr uint8_t kGetCursor = 0x03;          // BH page; DH, DL position, CH, CL shape
inline constexpr uint8_t kSelectPage = 0x05;         // AL page
inline constexpr uint8_t kScrollUp = 0x06;           // AL lines (0 clears), BH attribute, CH,CL to DH,DL
inline constexpr uint8_t kReadCell = 0x08;           // BH page; AL character, AH attribute
inline constexpr uint8_t kWriteCell = 0x09;          // AL character, BL attribute, BH page, CX count
inline constexpr uint8_t kTeletype = 0x0E;           // AL character, BH page
inline constexpr uint8_t kGetVideoMode = 0x0F;       // AL mode, AH columns, BH active page

inline constexpr uint8_t kColourText80 = 3;
inline constexpr uint8_t kColourTextSmall = 1;
inline constexpr uint8_t kMonochromeText = 7;

// Keyboard functions (AH).
inline constexpr uint8_t kReadKey = 0x00;  // AH scan code, AL ASCII code

// The display the services work on; none installed: the calls do nothing.
void SetDisplay(Display* display);

void VideoInterrupt(Registers& registers);
void KeyboardInterrupt(Registers& registers);

}  // namespace bios
