// Events of the framework: keys, mouse, commands and broadcasts, with the key codes
// and the framework's own command numbers.
#pragma once

#include <cstdint>

#include "platform/tv/geometry.h"

namespace tv {

using ushort = std::uint16_t;
using uchar = std::uint8_t;

// What an event is.
inline constexpr ushort evNothing = 0x0000;
inline constexpr ushort evMouseDown = 0x0001;
inline constexpr ushort evMouseUp = 0x0002;
inline constexpr ushort evMouseMove = 0x0004;
inline constexpr ushort evMouseAuto = 0x0008;
inline constexpr ushort evKeyDown = 0x0010;
inline constexpr ushort evCommand = 0x0100;
inline constexpr ushort evBroadcast = 0x0200;
inline constexpr ushort evMouse = 0x000F;
inline constexpr ushort evKeyboard = 0x0010;
inline constexpr ushort evMessage = 0xFF00;

// The framework's commands.
inline constexpr ushort cmValid = 0;
inline constexpr ushort cmQuit = 1;
inline constexpr ushort cmError = 2;
inline constexpr ushort cmMenu = 3;
inline constexpr ushort cmClose = 4;
inline constexpr ushort cmZoom = 5;
inline constexpr ushort cmResize = 6;
inline constexpr ushort cmNext = 7;
inline constexpr ushort cmPrev = 8;
inline constexpr ushort cmOK = 10;
inline constexpr ushort cmCancel = 11;
inline constexpr ushort cmYes = 12;
inline constexpr ushort cmNo = 13;
inline constexpr ushort cmDefault = 14;
// Broadcasts.
inline constexpr ushort cmReceivedFocus = 50;
inline constexpr ushort cmReleasedFocus = 51;
inline constexpr ushort cmCommandSetChanged = 52;
inline constexpr ushort cmScrollBarChanged = 53;
inline constexpr ushort cmScrollBarClicked = 54;
inline constexpr ushort cmSelectWindowNum = 55;
inline constexpr ushort cmGrabDefault = 61;
inline constexpr ushort cmReleaseDefault = 62;

// Key codes: scan code in the high byte, character in the low byte.
inline constexpr ushort kbNoKey = 0x0000;
inline constexpr ushort kbEsc = 0x011B;
inline constexpr ushort kbBack = 0x0E08;
inline constexpr ushort kbTab = 0x0F09;
inline constexpr ushort kbShiftTab = 0x0F00;
inline constexpr ushort kbEnter = 0x1C0D;
inline constexpr ushort kbSpace = 0x3920;
inline constexpr ushort kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00;
inline constexpr ushort kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400;
inline constexpr ushort kbHome = 0x4700, kbUp = 0x4800, kbPgUp = 0x4900, kbLeft = 0x4B00;
inline constexpr ushort kbRight = 0x4D00, kbEnd = 0x4F00, kbDown = 0x5000, kbPgDn = 0x5100;
inline constexpr ushort kbIns = 0x5200, kbDel = 0x5300;
inline constexpr ushort kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlEnd = 0x7500;
inline constexpr ushort kbCtrlPgDn = 0x7600, kbCtrlHome = 0x7700, kbCtrlPgUp = 0x8400;

// Mouse buttons.
inline constexpr uchar mbLeftButton = 0x01;
inline constexpr uchar mbRightButton = 0x02;

struct MouseEvent {
  TPoint where;
  uchar buttons = 0;
  bool doubleClick = false;
};

struct KeyDownEvent {
  ushort keyCode = 0;
  uchar charCode() const { return static_cast<uchar>(keyCode & 0xFF); }
  uchar scanCode() const { return static_cast<uchar>(keyCode >> 8); }
};

struct MessageEvent {
  ushort command = 0;
  void* infoPtr = nullptr;
};

struct TEvent {
  ushort what = evNothing;
  MouseEvent mouse;
  KeyDownEvent keyDown;
  MessageEvent message;

  static TEvent key(ushort keyCode) {
    TEvent e;
    e.what = evKeyDown;
    e.keyDown.keyCode = keyCode;
    return e;
  }
  static TEvent command(ushort command, void* info = nullptr) {
    TEvent e;
    e.what = evCommand;
    e.message = {command, info};
    return e;
  }
  static TEvent mouseEvent(ushort what, TPoint where, uchar buttons) {
    TEvent e;
    e.what = what;
    e.mouse.where = where;
    e.mouse.buttons = buttons;
    return e;
  }
};

// The key code of Alt with a letter or digit (0 for any other character).
ushort altCode(char c);
// The letter or digit of an Alt key code (0 when it is none).
char altChar(ushort keyCode);
// The key code of a plain character as the keyboard reports it (scan code left 0
// except for the keys that have a fixed one).
ushort charKey(uchar c);

}  // namespace tv
