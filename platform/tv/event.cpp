/*
 * Converts between characters and key codes with a single table of letter scan codes, so altCode
 * and altChar undo each other: 'a' gives 0x1E00, which gives back 'A'. charKey puts the character
 * below the scan code, so the same letter typed plainly is 0x1E61.
 */
#include "platform/tv/event.h"

#include <cctype>
#include <cstring>

namespace tv {
namespace {

// Scan codes of the letters A to Z and the digits 1 to 9, 0 on a PC keyboard.
constexpr uchar kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

ushort altCode(char c) {
  unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= 'A' && u <= 'Z') return static_cast<ushort>(kLetterScan[u - 'A'] << 8);
  // The digits have consecutive codes, from 0x78 for 1 to 0x80 for 9; 0 follows at 0x81.
  if (u >= '1' && u <= '9') return static_cast<ushort>((0x78 + (u - '1')) << 8);
  if (u == '0') return 0x8100;
  return 0;
}

char altChar(ushort keyCode) {
  // An Alt code has no character in its low byte; 0x1E61, a typed 'a', is turned away here.
  if (keyCode & 0xFF) return 0;
  uchar scan = static_cast<uchar>(keyCode >> 8);
  for (int i = 0; i < 26; ++i) {
    if (kLetterScan[i] == scan) return static_cast<char>('A' + i);
  }
  if (scan >= 0x78 && scan <= 0x80) return static_cast<char>('1' + (scan - 0x78));
  if (scan == 0x81) return '0';
  return 0;
}

ushort charKey(uchar c) {
  switch (c) {
    case 0x1B: return kbEsc;
    case 0x08: return kbBack;
    case 0x09: return kbTab;
    case 0x0D: return kbEnter;
    case ' ': return kbSpace;
    default: break;
  }
  unsigned char upper = static_cast<unsigned char>(std::toupper(c));
  if (c < 0x80 && upper >= 'A' && upper <= 'Z') {
    return static_cast<ushort>((kLetterScan[upper - 'A'] << 8) | c);
  }
  return c;
}

}  // namespace tv
