// The screen and keyboard under the BIOS services: what a backend (the terminal host or
// the headless screen of the tests) offers. The BIOS calls in bios.h stand on it.
#pragma once

#include <cstdint>

namespace bios {

// A cell of the text screen: a code page 437 byte and its attribute (foreground in the
// low four bits, background in bits 4 to 6, blink in bit 7).
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Position {
  int row = 0;
  int column = 0;
  bool operator==(const Position&) const = default;
};

// The cursor's scan lines, as the BIOS keeps them: start line in the high byte (bit 5 set
// hides the cursor), end line in the low byte.
struct CursorShape {
  uint8_t start = 6;
  uint8_t end = 7;
  bool operator==(const CursorShape&) const = default;
};
inline constexpr uint8_t kCursorHidden = 0x20;

class Display {
 public:
  virtual ~Display() = default;

  virtual int rows() const = 0;
  virtual int columns() const = 0;
  virtual bool colour() const = 0;

  // Positions inside the screen only; the BIOS calls check them. Reading the cursor or a
  // cell may first let the screen come to a state that can be drawn over.
  virtual Cell Read(Position at) = 0;
  virtual void Write(Position at, Cell cell) = 0;

  virtual Position cursor() = 0;
  virtual void MoveCursor(Position to) = 0;
  virtual CursorShape cursorShape() = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;

  virtual void Bell() = 0;

  // Waits for the next key: the scan code in the high byte, the ASCII code in the low.
  virtual uint16_t ReadKey() = 0;
};

}  // namespace bios
