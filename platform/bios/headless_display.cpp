/*
 * Keeps the screen in one row-major vector addressed through Index, and serves keys first in,
 * first out.
 */
#include "platform/bios/headless_display.h"

namespace bios {

namespace {
constexpr uint16_t kEscape = 0x011B;
}

HeadlessDisplay::HeadlessDisplay(int columns, int rows, bool colour)
    : columns_(columns), rows_(rows), colour_(colour), cells_(static_cast<size_t>(columns * rows)) {}

void HeadlessDisplay::Write(Position at, Cell cell) {
  cells_[Index(at)] = cell;
  ++writes;
}

uint16_t HeadlessDisplay::ReadKey() {
  if (keys.empty() && whenWaitingForKey) whenWaitingForKey();
  ++keysRead;
  // Checked again because the hook may have queued keys; this fallback still counts in keysRead.
  if (keys.empty()) return kEscape;
  uint16_t key = keys.front();
  keys.pop_front();
  return key;
}

// Stores cells without going through Write, so filling leaves the writes counter unchanged.
void HeadlessDisplay::Fill(const std::function<Cell(Position)>& cellAt) {
  for (int row = 0; row < rows_; ++row)
    for (int column = 0; column < columns_; ++column) cells_[Index({row, column})] = cellAt({row, column});
}

}  // namespace bios
