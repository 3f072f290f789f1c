/*
 * Draws and drives a dialog's controls: wrapped text, push buttons, labels that lead to another
 * control, a one-line text editor, and groups of check boxes or radio buttons. Drawing fills a
 * TDrawBuffer and hands it to writeLine, with colours looked up through the class's palette. A key
 * or click that a control acts on is cleared, so that no other view answers it too. Buttons,
 * labels and clusters share isHotKeyFor; the first two also ask FocusTakesText, so that letters
 * meant for an input line stay there. A button passes its command on, while input lines and
 * clusters keep their result in fields.
 */
#include "platform/tv/controls.h"

#include <algorithm>
#include <cctype>

namespace tv {
namespace {

// getColor takes two palette entries at once: for getColor(0x0501), lo gives the attribute of
// entry 1 (the text) and hi that of entry 5 (the hot letter).
uchar lo(ushort color) { return static_cast<uchar>(color & 0xFF); }
uchar hi(ushort color) { return static_cast<uchar>(color >> 8); }

// Breaks a text into lines no wider than `width`, at line feeds and between words.
std::vector<std::string> WrapText(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The bound is inclusive, so an empty text gives one empty line and a line feed at the end gives
  // an empty last line.
  while (start <= text.size()) {
    std::size_t feed = text.find('\n', start);
    std::string paragraph = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    do {
      if (static_cast<int>(paragraph.size()) <= width) {
        lines.push_back(paragraph);
        break;
      }
      // The search may hit the space just after a full line: with width 5, "hello world" is cut at
      // 5 into "hello" and "world". With no space, or only one at the very start, the word itself
      // is broken at the width.
      std::size_t cut = paragraph.rfind(' ', static_cast<std::size_t>(width));
      if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
      lines.push_back(paragraph.substr(0, cut));
      // The spaces at the break are dropped, so a continued line starts with a word.
      std::size_t next = paragraph.find_first_not_of(' ', cut);
      paragraph = next == std::string::npos ? std::string() : paragraph.substr(next);
    } while (!paragraph.empty());
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  return lines;
}

// Expects a key event. Alt with the hot letter matches in either mode; the bare letter, in either
// case, only with plainLetterToo. A text without a hot key matches nothing.
bool isHotKeyFor(const TEvent& event, const std::string& text, bool plainLetterToo) {
  char key = hotKey(text);
  if (!key) return false;
  if (altChar(event.keyDown.keyCode) == key) return true;
  unsigned char typed = event.keyDown.charCode();
  return plainLetterToo && typed && std::toupper(typed) == static_cast<unsigned char>(key);
}

// Where the focus takes typed text, a plain letter is typed, not a hot key.
bool FocusTakesText(const TGroup* owner) { return owner && dynamic_cast<TInputLine*>(owner->current); }

}  // namespace

// ---- TStaticText

TStaticText::TStaticText(const TRect& bounds, const std::string& text) : TView(bounds), text_(text) {
  growMode |= gfGrowRel;
}

const TPalette& TStaticText::getPalette() const {
  static const TPalette palette("\x06", 1);
  return palette;
}

// Lines that do not fit in the height are not shown, and rows below the text are blanked.
void TStaticText::draw() {
  uchar color = lo(getColor(1));
  std::string text;
  getText(text);
  std::vector<std::string> lines = WrapText(text, size.x);
  for (int y = 0; y < size.y; ++y) {
    TDrawBuffer b(size.x);
    b.moveChar(0, ' ', color, size.x);
    if (y < static_cast<int>(lines.size())) {
      std::string line = lines[static_cast<std::size_t>(y)];
      int indent = 0;
      if (!line.empty() && line[0] == '\x03') {  // a leading Ctrl+C centres the line
        line.erase(0, 1);
        // Centring comes after wrapping and applies only to the wrapped line that begins with the
        // mark. In a width of 20, "Hello" is indented by (20 - 5) / 2 = 7; an odd spare cell falls
        // to the right.
        indent = std::max(0, (size.x - static_cast<int>(line.size())) / 2);
      }
      b.moveStr(indent, line, color);
    }
    writeLine(0, y, size.x, 1, b);
  }
}

// ---- TButton

TButton::TButton(const TRect& bounds, const std::string& aTitle, ushort aCommand, uchar aFlags)
    : TView(bounds), title(aTitle), command(aCommand), flags(aFlags), amDefault(aFlags & bfDefault) {
  // Pre- and post-processing let the button see keys while another view has the focus, which its
  // hot key needs. Broadcasts bring it cmDefault and cmCommandSetChanged.
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
  if (!commandEnabled(command)) state |= sfDisabled;
}

const TPalette& TButton::getPalette() const {
  // As draw uses them, entries 1 to 4 are the normal, default, selected and disabled faces, 5 to 7
  // the hot letters of the first three, and 8 the shadow.
  static const TPalette palette("\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F", 8);
  return palette;
}

void TButton::draw() {
  ushort color;
  // The order matters: disabled wins over selected, and selected over default.
  if (state & sfDisabled) color = getColor(0x0404);
  else if (state & sfSelected) color = getColor(0x0703);
  else if (amDefault) color = getColor(0x0602);
  else color = getColor(0x0501);
  uchar shadow = lo(getColor(8));
  int s = size.x - 1;  // the face; the last column and the bottom row are its shadow
  for (int y = 0; y < size.y - 1; ++y) {
    TDrawBuffer b(size.x);
    b.moveChar(0, ' ', lo(color), s);
    b.moveChar(s, y == 0 ? 0xDC : 0xDB, shadow, 1);
    // The title sits in the middle of the face rows: row 0 for a height of 2 or 3, row 1 for a
    // height of 4.
    if (y == (size.y - 2) / 2) {
      int l = std::max(0, (s - cstrLen(title)) / 2);
      b.moveCStr(l, title, lo(color), hi(color));
    }
    writeLine(0, y, size.x, 1, b);
  }
  TDrawBuffer bottom(size.x);
  bottom.moveChar(0, ' ', shadow, 1);
  bottom.moveChar(1, 0xDF, shadow, s);
  writeLine(0, size.y - 1, size.x, 1, bottom);
}

void TButton::handleEvent(TEvent& event) {
  if (event.what == evMouseDown) {
    if (state & sfDisabled) {
      clearEvent(event);
      return;
    }
    TView::handleEvent(event);
    TEvent e;
    bool down = true;
    // Follows the mouse until mouseEvent answers false. The button is pressed only if both the
    // last move and the event that ended the loop lie inside, so dragging off the button cancels
    // the click.
    while (mouseEvent(e, evMouseMove)) {
      down = mouseInView(e.mouse.where);
    }
    if (mouseInView(e.mouse.where) && down) press();
    clearEvent(event);
    return;
  }
  TView::handleEvent(event);
  if (event.what == evKeyDown) {
    bool focusedPress = (state & sfFocused) && event.keyDown.keyCode == kbSpace;
    // A plain letter presses a button unless the focus is where letters are typed.
    bool hot = isHotKeyFor(event, title, !FocusTakesText(owner));
    if (!(state & sfDisabled) && (focusedPress || hot)) {
      press();
      clearEvent(event);
    }
  } else if (event.what == evBroadcast) {
    if (event.message.command == cmDefault && amDefault && !(state & sfDisabled)) {
      press();
      clearEvent(event);
    } else if (event.message.command == cmCommandSetChanged) {
      // The event is not cleared here, because other views have to bring their own state up to
      // date from the same broadcast.
      bool disabled = !commandEnabled(command);
      if (disabled != bool(state & sfDisabled)) setState(sfDisabled, disabled);
    }
  }
}

// A broadcast goes to the owner at once, before press returns; a command is put as an event and
// handled later. Both carry the button as the sender.
void TButton::press() {
  if (flags & bfBroadcast) {
    message(owner, evBroadcast, command, this);
  } else {
    putEvent(TEvent::command(command, this));
  }
}

// ---- TLabel

TLabel::TLabel(const TRect& bounds, const std::string& text, TView* aLink)
    : TStaticText(bounds, text), link(aLink) {
  options |= ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
}

const TPalette& TLabel::getPalette() const {
  static const TPalette palette("\x07\x08\x09\x09", 4);
  return palette;
}

void TLabel::draw() {
  bool light = link && (link->state & sfFocused);
  ushort color = light ? getColor(0x0402) : getColor(0x0301);
  TDrawBuffer b(size.x);
  b.moveChar(0, ' ', lo(color), size.x);
  b.moveCStr(1, text_, lo(color), hi(color));
  writeLine(0, 0, size.x, 1, b);
}

void TLabel::handleEvent(TEvent& event) {
  TStaticText::handleEvent(event);
  // Without a link, or with a disabled one, the event is left for other views.
  if (!link || (link->state & sfDisabled)) return;
  if (event.what == evMouseDown) {
    link->select();
    clearEvent(event);
  } else if (event.what == evKeyDown && isHotKeyFor(event, text_, !FocusTakesText(owner))) {
    link->select();
    clearEvent(event);
  }
}

// ---- TInputLine

TInputLine::TInputLine(const TRect& bounds, int aMaxLen) : TView(bounds), maxLen(aMaxLen) {
  state |= sfCursorVis;
  options |= ofSelectable | ofFirstClick;
}

const TPalette& TInputLine::getPalette() const {
  static const TPalette palette("\x13\x13\x14\x15", 4);
  return palette;
}

void TInputLine::draw() {
  uchar color = lo(getColor((state & sfFocused) ? 2 : 1));
  uchar arrows = lo(getColor(4));
  TDrawBuffer b(size.x);
  b.moveChar(0, ' ', color, size.x);
  // The first and last columns are kept for the scroll arrows, so text position i is drawn in
  // column 1 + i - firstPos.
  int visible = std::max(0, size.x - 2);
  std::string shown = firstPos < static_cast<int>(data.size())
                          ? data.substr(static_cast<std::size_t>(firstPos), static_cast<std::size_t>(visible))
                          : std::string();
  b.moveStr(1, shown, color);
  if (firstPos > 0) b.moveChar(0, 0x11, arrows, 1);
  if (static_cast<int>(data.size()) - firstPos > visible) b.moveChar(size.x - 1, 0x10, arrows, 1);
  if ((state & sfFocused) && selStart < selEnd) {
    uchar selected = lo(getColor(3));
    for (int i = std::max(selStart, firstPos); i < selEnd && i - firstPos < visible; ++i) {
      b.putAttribute(1 + i - firstPos, selected);
    }
  }
  writeLine(0, 0, size.x, size.y, b);
  setCursor(curPos - firstPos + 1, 0);
}

// Also moves the cursor: to the end of the text when selecting, to the start when not, with the
// scroll position to match.
void TInputLine::selectAll(bool enable) {
  selStart = 0;
  selEnd = enable ? static_cast<int>(data.size()) : 0;
  curPos = selEnd;
  firstPos = std::max(0, curPos - size.x + 2);
  drawView();
}

// Cuts the text to maxLen. It comes up selected as a whole if the line is selected now, otherwise
// unselected and scrolled to its start.
void TInputLine::setText(const std::string& text) {
  data = text.substr(0, static_cast<std::size_t>(maxLen));
  selectAll(state & sfSelected);
}

// Entering the line selects its whole text, so the first character typed replaces it; leaving
// drops the selection and scrolls back to the start.
void TInputLine::setState(ushort flag, bool enable) {
  TView::setState(flag, enable);
  if (flag == sfSelected) selectAll(enable);
}

void TInputLine::deleteSelection() {
  if (selStart < selEnd) {
    data.erase(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selEnd - selStart));
    curPos = selStart;
  }
  selStart = selEnd = 0;
}

// Brings curPos into the text, then scrolls just enough to show it. With size.x 10 and the cursor
// after 12 characters, visible is 8 and firstPos becomes 12 - 8 + 1 = 5, which puts the cursor in
// column 8, clear of the arrow column. If the text then shrinks to 9 characters, firstPos falls to
// at most 2.
void TInputLine::keepCursorVisible() {
  curPos = std::clamp(curPos, 0, static_cast<int>(data.size()));
  int visible = std::max(1, size.x - 2);
  if (curPos < firstPos) firstPos = curPos;
  if (curPos - firstPos >= visible) firstPos = curPos - visible + 1;
  // Scrolled no further than the end of the text (and the cursor after it) needs.
  firstPos = std::min(firstPos, std::max(0, static_cast<int>(data.size()) - visible + 1));
  drawView();
}

void TInputLine::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  if (!(state & sfSelected)) return;
  if (event.what == evMouseDown) {
    TPoint local = makeLocal(event.mouse.where);
    // Reverses the mapping in draw: with firstPos 5, a click in column 3 gives position 7. Clicks
    // beyond the text land at its end.
    curPos = std::clamp(local.x - 1 + firstPos, 0, static_cast<int>(data.size()));
    selStart = selEnd = 0;
    keepCursorVisible();
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown) return;
  ushort key = event.keyDown.keyCode;
  auto length = static_cast<int>(data.size());
  switch (key) {
    // The arrows may step one past either end; keepCursorVisible below clamps curPos before it is
    // used as an index.
    case kbLeft: selStart = selEnd = 0; --curPos; break;
    case kbRight: selStart = selEnd = 0; ++curPos; break;
    case kbHome: selStart = selEnd = 0; curPos = 0; break;
    case kbEnd: selStart = selEnd = 0; curPos = length; break;
    case kbBack:
      if (selStart < selEnd) deleteSelection();
      else if (curPos > 0) data.erase(static_cast<std::size_t>(--curPos), 1);
      break;
    case kbDel:
      if (selStart < selEnd) deleteSelection();
      else if (curPos < length) data.erase(static_cast<std::size_t>(curPos), 1);
      break;
    default: {
      uchar c = event.keyDown.charCode();
      // Not ours: Enter, Esc, Tab, function keys. 0x7F with no scan code is code page 437's
      // house typed as a character (the Delete and Backspace keys come as keys of their own).
      if (c < ' ' || (c == 0x7F && key != 0x7F)) return;
      // The selection goes before the length is tested, so typing over it works even in a full
      // line. A character that finds no room is dropped, but its key still counts as handled.
      deleteSelection();
      if (static_cast<int>(data.size()) < maxLen) {
        data.insert(static_cast<std::size_t>(curPos), 1, static_cast<char>(c));
        ++curPos;
      }
      break;
    }
  }
  keepCursorVisible();
  clearEvent(event);
}

// ---- TCluster

TCluster::TCluster(const TRect& bounds, const std::vector<std::string>& aStrings)
    : TView(bounds), strings(aStrings) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  state |= sfCursorVis;
}

const TPalette& TCluster::getPalette() const {
  static const TPalette palette("\x10\x11\x12\x12\x1F", 5);
  return palette;
}

void TCluster::setState(ushort flag, bool enable) {
  TView::setState(flag, enable);
  if (flag == sfSelected) drawView();
}

void TCluster::movedTo(int item) { sel = item; }

// The widest label plus the five cells of the icon and one cell of space.
int TCluster::columnWidth() const {
  int widest = 0;
  for (const auto& s : strings) widest = std::max(widest, cstrLen(s));
  return widest + 6;
}

// Items fill a column from top to bottom before the next one starts. With 3 rows and a column
// width of 14, item 4 lies at x 14, y 1.
TPoint TCluster::itemPosition(int item) const {
  int rows = std::max(1, size.y);
  return {(item / rows) * columnWidth(), item % rows};
}

// The whole column width counts as part of the item, icon and trailing blanks included; -1 means
// that no item was hit.
int TCluster::findItem(TPoint local) const {
  for (int i = 0; i < itemCount(); ++i) {
    TPoint p = itemPosition(i);
    if (local.y == p.y && local.x >= p.x && local.x < p.x + columnWidth()) return i;
  }
  return -1;
}

void TCluster::drawBox(const std::string& icon, uchar marker) {
  ushort normal = getColor(0x0301);
  ushort selected = getColor(0x0402);
  for (int y = 0; y < size.y; ++y) {
    TDrawBuffer b(size.x);
    b.moveChar(0, ' ', lo(normal), size.x);
    for (int i = 0; i < itemCount(); ++i) {
      TPoint p = itemPosition(i);
      if (p.y != y) continue;
      ushort color = (i == sel && (state & sfFocused)) ? selected : normal;
      b.moveChar(p.x, ' ', lo(color), columnWidth());
      b.moveStr(p.x, icon, lo(color));
      // Cell 2 of the icon is the blank between its brackets. The marker must be written after the
      // icon, which would otherwise overwrite it; the cursor is set on the same cell.
      if (mark(i)) b.putChar(p.x + 2, marker);
      b.moveCStr(p.x + static_cast<int>(icon.size()), strings[static_cast<std::size_t>(i)], lo(color), hi(color));
    }
    writeLine(0, y, size.x, 1, b);
  }
  TPoint s = itemPosition(sel);
  setCursor(s.x + 2, s.y);
}

void TCluster::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  if (event.what == evMouseDown) {
    int item = findItem(makeLocal(event.mouse.where));
    if (item >= 0) {
      movedTo(item);
      press(item);
      drawView();
    }
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown) return;
  ushort key = event.keyDown.keyCode;
  if (state & sfFocused) {
    int moved = -1;
    // Moves one item at a time and wraps around: with 4 items, up from item 0 goes to 3 and down
    // from 3 goes to 0. Left and right do the same, rather than change column.
    if (key == kbUp || key == kbLeft) moved = sel > 0 ? sel - 1 : itemCount() - 1;
    else if (key == kbDown || key == kbRight) moved = sel + 1 < itemCount() ? sel + 1 : 0;
    if (moved >= 0) {
      movedTo(moved);
      drawView();
      clearEvent(event);
      return;
    }
    if (key == kbSpace) {
      press(sel);
      drawView();
      clearEvent(event);
      return;
    }
  }
  for (int i = 0; i < itemCount(); ++i) {
    const std::string& text = strings[static_cast<std::size_t>(i)];
    // Plain letters count only while the cluster has the focus; Alt with the letter works from
    // elsewhere too. If two items share a hot letter, the first one gets it.
    bool typedHere = (state & sfFocused) && isHotKeyFor(event, text, true);
    if (isHotKeyFor(event, text, false) || typedHere) {
      select();
      movedTo(i);
      press(i);
      drawView();
      clearEvent(event);
      return;
    }
  }
}

// ---- TCheckBoxes and TRadioButtons

void TCheckBoxes::draw() { drawBox(" [ ] ", 'X'); }
bool TCheckBoxes::mark(int item) { return (value >> item) & 1; }
// Bit n of value stands for item n, so pressing item 1 turns 5 into 7, and pressing it again
// restores 5. The cast keeps 16 bits, so items from 16 on cannot be checked.
void TCheckBoxes::press(int item) { value ^= static_cast<ushort>(1u << item); }

void TRadioButtons::draw() { drawBox(" ( ) ", 0x07); }
bool TRadioButtons::mark(int item) { return item == value; }
void TRadioButtons::press(int item) { value = static_cast<ushort>(item); }
// Moving is choosing here: the arrow keys change value as well, whereas in check boxes they only
// move sel.
void TRadioButtons::movedTo(int item) {
  sel = item;
  value = static_cast<ushort>(item);
}

}  // namespace tv
