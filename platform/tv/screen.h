// The screen of cells that views draw into: a code page 437 byte and an attribute
// byte per cell, with the hardware cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tv/geometry.h"

namespace tv {

struct TCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const TCell&, const TCell&) = default;
};

class TScreen {
 public:
  TScreen(int width = 80, int height = 25) { resize(width, height); }
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  TCell& at(int x, int y) { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  const TCell& at(int x, int y) const { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  void fill(TCell cell);

  // The characters of one row (or part of it) as code page 437 bytes.
  std::string row(int y, int x = 0, int count = -1) const;
  // The whole screen as UTF-8 text, one line per row, trailing blanks kept.
  std::string text() const;

  TPoint cursor;
  bool cursorVisible = false;

 private:
  int width_ = 0, height_ = 0;
  std::vector<TCell> cells_;
};

// Code page 437 byte to the Unicode character shown for it (a blank for 0), and a typed
// character back to its byte (0 when the code page lacks it).
char32_t cp437ToUnicode(std::uint8_t byte);
std::uint8_t unicodeToCp437(char32_t code);
// A code page 437 text as UTF-8.
std::string cp437ToUtf8(const std::string& text);

}  // namespace tv
