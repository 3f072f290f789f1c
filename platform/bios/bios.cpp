/*
 * Carries out BIOS calls on the installed display: AH selects the function, and results go back
 * into the caller's registers. Cursor and cells live in the display, and this code keeps only a
 * pointer to it. Teletype output reaches ScrollUp through NextLine, the same routine that serves
 * the scroll function.
 */
#include "platform/bios/bios.h"

#include <algorithm>

namespace bios {

namespace {

constexpr int kModeColumns = 80;
constexpr int kModeRows = 25;
constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;

// Not owned: the display must outlive its use here, or be replaced through SetDisplay first.
Display* installed = nullptr;

bool Inside(const Display& display, Position at) {
  return at.row >= 0 && at.row < display.rows() && at.column >= 0 && at.column < display.columns();
}

uint8_t VideoMode(const Display& display) {
  if (!display.colour()) return kMonochromeText;
  bool fits = display.columns() >= kModeColumns && display.rows() >= kModeRows;
  return fits ? kColourText80 : kColourTextSmall;
}

// Moves the rows of a window up by `lines`, filling the rows freed at the bottom with
// blanks in the attribute; 0 lines (or more than the window holds) clears it.
void ScrollUp(Display& display, int lines, uint8_t attribute, Position topLeft, Position bottomRight) {
  // The window is clipped to the screen first, so `lines` is measured against the visible height.
  int top = std::max(topLeft.row, 0), left = std::max(topLeft.column, 0);
  int bottom = std::min(bottomRight.row, display.rows() - 1);
  int right = std::min(bottomRight.column, display.columns() - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  // Working from the top down reads each source row before it is overwritten.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      int from = row + lines;
      Cell cell = from <= bottom ? display.Read({from, column}) : Cell{' ', attribute};
      display.Write({row, column}, cell);
    }
  }
}

// A new line at the bottom of the screen moves the whole screen up, the new line in
// the attribute of the cell the cursor is on.
void NextLine(Display& display, Position& cursor) {
  if (cursor.row + 1 < display.rows()) {
    ++cursor.row;
    return;
  }
  // Read before scrolling, which would replace the cell. After a wrap the column is already 0, so
  // the bottom line's first cell supplies the attribute.
  uint8_t attribute = display.Read(cursor).attribute;
  ScrollUp(display, 1, attribute, {0, 0}, {display.rows() - 1, display.columns() - 1});
}

void Teletype(Display& display, uint8_t character) {
  Position cursor = display.cursor();
  switch (character) {
    case kBell: display.Bell(); return;
    case kBackspace:
      if (cursor.column > 0) --cursor.column;
      break;
    // A line feed keeps the column; starting a new line at the left also takes a carriage return.
    case kLineFeed: NextLine(display, cursor); break;
    case kCarriageReturn: cursor.column = 0; break;
    default:
      // Only the character changes; the cell keeps its attribute.
      if (Inside(display, cursor)) display.Write(cursor, {character, display.Read(cursor).attribute});
      // On 80 columns, a character written in column 79 moves the cursor to column 0 of the next
      // line.
      if (++cursor.column >= display.columns()) {
        cursor.column = 0;
        NextLine(display, cursor);
      }
  }
  display.MoveCursor(cursor);
}

void WriteCells(Display& display, uint8_t character, uint8_t attribute, int count) {
  Position at = display.cursor();
  // Stops at the right edge without wrapping and leaves the cursor alone: from column 78 of 80, a
  // count of 5 writes two cells.
  for (int i = 0; i < count && Inside(display, at); ++i, ++at.column) display.Write(at, {character, attribute});
}

}  // namespace

void SetDisplay(Display* display) { installed = display; }

// Only page 0 exists: calls for another page change nothing and read blanks.
void VideoInterrupt(Registers& r) {
  if (!installed) return;
  Display& display = *installed;
  bool pageZero = r.bh == 0;
  switch (r.ah) {
    case kSetCursorShape: display.SetCursorShape({r.ch, r.cl}); return;
    case kSetCursorPosition:
      if (pageZero) display.MoveCursor({r.dh, r.dl});
      return;
    case kGetCursor: {
      Position at = pageZero ? display.cursor() : Position{};
      CursorShape shape = display.cursorShape();
      r.dh = static_cast<uint8_t>(at.row);
      r.dl = static_cast<uint8_t>(at.column);
      r.ch = shape.start;
      r.cl = shape.end;
      return;
    }
    case kSelectPage: return;
    // BH is the attribute here, not a page, so pageZero is not consulted.
    case kScrollUp: ScrollUp(display, r.al, r.bh, {r.ch, r.cl}, {r.dh, r.dl}); return;
    case kReadCell: {
      Position at = display.cursor();
      Cell cell = pageZero && Inside(display, at) ? display.Read(at) : Cell{};
      r.al = cell.character;
      r.ah = cell.attribute;
      return;
    }
    case kWriteCell:
      // CH and CL form the 16-bit count: 1 and 4 give 260.
      if (pageZero) WriteCells(display, r.al, r.bl, r.ch << 8 | r.cl);
      return;
    case kTeletype:
      if (pageZero) Teletype(display, r.al);
      return;
    case kGetVideoMode:
      r.al = VideoMode(display);
      // AH holds 8 bits; without the limit, 300 columns would be reported as 44.
      r.ah = static_cast<uint8_t>(std::min(display.columns(), 255));
      r.bh = 0;
      return;
    default: return;
  }
}

void KeyboardInterrupt(Registers& r) {
  if (!installed || r.ah != kReadKey) return;
  // The key has the scan code in its high byte and the character in its low byte: 0x1E61 gives AH
  // 0x1E and AL 0x61.
  uint16_t key = installed->ReadKey();
  r.ah = static_cast<uint8_t>(key >> 8);
  r.al = static_cast<uint8_t>(key);
}

}  // namespace bios
