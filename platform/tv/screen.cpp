/*
 * Holds the screen as one vector of cells, row after row, and converts between code page 437 and
 * Unicode with the DOS code page helpers.
 */
#include "platform/tv/screen.h"

#include <algorithm>

#include "platform/dos/code_page.h"

namespace tv {
namespace {

// One character as UTF-8.
std::string Utf8(char32_t c) {
  std::string out;
  dos::AppendUtf8(out, c);
  return out;
}

}  // namespace

void TScreen::resize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  // Old contents are dropped, not moved, so a resize calls for a full redraw.
  cells_.assign(static_cast<std::size_t>(width_ * height_), TCell{});
}

void TScreen::fill(TCell cell) { std::fill(cells_.begin(), cells_.end(), cell); }

std::string TScreen::row(int y, int x, int count) const {
  // A negative count means the rest of the row. The loop also stops at the right edge: on 80
  // columns, row(0, 70, 20) gives 10 characters.
  if (count < 0) count = width_ - x;
  std::string out;
  for (int i = x; i < x + count && i < width_; ++i) out.push_back(static_cast<char>(at(i, y).ch));
  return out;
}

std::string TScreen::text() const {
  std::string out;
  for (int y = 0; y < height_; ++y) {
    out += cp437ToUtf8(row(y));
    out += '\n';
  }
  return out;
}

char32_t cp437ToUnicode(std::uint8_t byte) { return dos::OemGlyph(byte); }

std::uint8_t unicodeToCp437(char32_t code) {
  if (code < 0x20) return 0;
  unsigned char byte = dos::UnicodeToOem(code);
  // The byte counts only if it converts back to the same character, so a mere lookalike gives 0.
  return dos::OemToUnicode(byte) == code ? byte : 0;  // 0: not in the code page
}

// As the screen shows it: the control bytes as their glyphs too.
std::string cp437ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += Utf8(cp437ToUnicode(c));
  return out;
}

}  // namespace tv
