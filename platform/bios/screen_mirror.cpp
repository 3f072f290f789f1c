#include "platform/bios/screen_mirror.h"

#include <vterm.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos/code_page.h"
#include "platform/dos/text_colours.h"

namespace bios {

namespace {

constexpr uint32_t kWideRightHalf = static_cast<uint32_t>(-1);
constexpr char kEraseCharacter[] = "\x1b[X";
constexpr char kEraseLineEnd[] = "\x1b[K";

// How a cell or the pen looks, in the terms of the select-graphic-rendition sequence.
struct Look {
  bool bold = false, italic = false, blink = false, reverse = false, strike = false;
  int underline = 0, font = 0;
  VTermColor foreground{}, background{};
};

Look LookOf(const VTermScreenCell& cell) {
  return {.bold = cell.attrs.bold != 0,
          .italic = cell.attrs.italic != 0,
          .blink = cell.attrs.blink != 0,
          .reverse = cell.attrs.reverse != 0,
          .strike = cell.attrs.strike != 0,
          .underline = static_cast<int>(cell.attrs.underline),
          .font = static_cast<int>(cell.attrs.font),
          .foreground = cell.fg,
          .background = cell.bg};
}

Look PenOf(const VTermState* state) {
  VTermValue value;
  auto flag = [&](VTermAttr attr) { return vterm_state_get_penattr(state, attr, &value) && value.boolean; };
  auto number = [&](VTermAttr attr) { return vterm_state_get_penattr(state, attr, &value) ? value.number : 0; };
  Look look{.bold = flag(VTERM_ATTR_BOLD),
            .italic = flag(VTERM_ATTR_ITALIC),
            .blink = flag(VTERM_ATTR_BLINK),
            .reverse = flag(VTERM_ATTR_REVERSE),
            .strike = flag(VTERM_ATTR_STRIKE),
            .underline = number(VTERM_ATTR_UNDERLINE),
            .font = number(VTERM_ATTR_FONT)};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  look.foreground = value.color;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  look.background = value.color;
  return look;
}

// A text attribute: its 16 colours as the terminal's indexed ones.
Look LookOf(uint8_t attribute) {
  Look look;
  vterm_color_indexed(&look.foreground, static_cast<uint8_t>(dos::AnsiColourOf(attribute & 0x0F)));
  vterm_color_indexed(&look.background, static_cast<uint8_t>(dos::AnsiColourOf(attribute >> 4 & 0x07)));
  look.blink = (attribute & 0x80) != 0;
  return look;
}

void AppendColour(std::string& sgr, const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return;
  int base = foreground ? 30 : 40;
  if (VTERM_COLOR_IS_RGB(&colour)) {
    sgr += ";" + std::to_string(base + 8) + ";2;" + std::to_string(colour.rgb.red) + ";" +
           std::to_string(colour.rgb.green) + ";" + std::to_string(colour.rgb.blue);
    return;
  }
  int index = colour.indexed.idx;
  if (index < 8) sgr += ";" + std::to_string(base + index);
  else if (index < 16) sgr += ";" + std::to_string(base + 60 + index - 8);
  else sgr += ";" + std::to_string(base + 8) + ";5;" + std::to_string(index);
}

std::string Sgr(const Look& look) {
  std::string sgr = "\x1b[0";
  if (look.bold) sgr += ";1";
  if (look.italic) sgr += ";3";
  if (look.underline == VTERM_UNDERLINE_SINGLE) sgr += ";4";
  if (look.underline == VTERM_UNDERLINE_DOUBLE) sgr += ";21";
  if (look.underline == VTERM_UNDERLINE_CURLY) sgr += ";4:3";
  if (look.blink) sgr += ";5";
  if (look.reverse) sgr += ";7";
  if (look.strike) sgr += ";9";
  if (look.font > 0) sgr += ";" + std::to_string(10 + look.font);
  AppendColour(sgr, look.foreground, true);
  AppendColour(sgr, look.background, false);
  return sgr + "m";
}

std::string CursorTo(Position at) {
  return "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H";
}

// The nearest of the 16 colours, in the PC's order.
int PcColour(const VTermScreen* screen, VTermColor colour, int byDefault) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return byDefault;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return dos::PcColourOf(colour.indexed.idx);
  vterm_screen_convert_color_to_rgb(screen, &colour);
  int ansi = (colour.rgb.red >= 0x80 ? 1 : 0) | (colour.rgb.green >= 0x80 ? 2 : 0) | (colour.rgb.blue >= 0x80 ? 4 : 0);
  if (std::max({colour.rgb.red, colour.rgb.green, colour.rgb.blue}) >= 0xC0) ansi |= 8;
  return dos::PcColourOf(ansi);
}

uint8_t AttributeOf(const VTermScreen* screen, const VTermScreenCell& cell) {
  int foreground = PcColour(screen, cell.fg, 0x07);
  int background = PcColour(screen, cell.bg, 0x00) & 0x07;
  if (cell.attrs.bold && foreground < 8) foreground |= 8;
  if (cell.attrs.reverse) std::swap(foreground, background), background &= 0x07;
  return static_cast<uint8_t>(background << 4 | foreground | (cell.attrs.blink ? 0x80 : 0));
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto& look = static_cast<ScreenMirror*>(user)->cursorLook;
  if (prop == VTERM_PROP_CURSORVISIBLE) look.visible = value->boolean;
  if (prop == VTERM_PROP_CURSORBLINK) look.blink = value->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) look.shape = value->number;
  if (prop == VTERM_PROP_ALTSCREEN) static_cast<ScreenMirror*>(user)->NoteAltScreen(value->boolean);
  return 1;
}

// The terminal answers the session's questions itself; the library's answers go nowhere.
void DropOutput(const char*, size_t, void*) {}

int OnDamage(VTermRect rect, void* user) {
  static_cast<ScreenMirror*>(user)->NoteDamage(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
  return 1;
}

int OnMoveCursor(VTermPos to, VTermPos, int, void* user) {
  static_cast<ScreenMirror*>(user)->NoteCursor({to.row, to.col});
  return 1;
}


VTermScreenCallbacks Callbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnTermProp;
  callbacks.damage = OnDamage;
  callbacks.movecursor = OnMoveCursor;
  return callbacks;
}

bool IsBlank(const VTermScreenCell& cell) {
  const auto& a = cell.attrs;
  bool plain = !a.bold && !a.underline && !a.italic && !a.blink && !a.reverse && !a.strike && !a.font;
  return cell.chars[0] == 0 && plain && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

// A row of cells drawn: the row erased, then its cells that are not blank, each in its
// look (an erased cell of a colour erased again in it); the look is sent only where it
// changes.
std::string RowDrawing(int row, const VTermScreenCell* cells, int count) {
  std::string bytes = CursorTo({row, 0}) + "\x1b[0m\x1b[2K";
  std::string look = "\x1b[0m";
  bool placed = true;  // the terminal's cursor stands on the cell
  for (int column = 0; column < count;) {
    const VTermScreenCell& cell = cells[column];
    int width = std::max<int>(cell.width, 1);
    if (cell.chars[0] == kWideRightHalf || IsBlank(cell)) {
      placed = false;
      column += width;
      continue;
    }
    if (!placed) bytes += CursorTo({row, column});
    if (std::string sgr = Sgr(LookOf(cell)); sgr != look) bytes += look = sgr;
    placed = cell.chars[0] != 0;
    if (!placed) bytes += kEraseCharacter;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) dos::AppendUtf8(bytes, cell.chars[i]);
    column += width;
  }
  return bytes;
}

}  // namespace

// The lines that scrolled off the top, without the blank cells at their ends, the oldest
// first, as many as are kept; a taller screen takes them back from the newest.
struct ScreenMirror::ScrolledOff {
  struct Line {
    std::vector<VTermScreenCell> cells;
    bool continues;
  };
  VTermState* state;
  std::deque<Line> lines;

  void Keep(std::vector<VTermScreenCell> cells, bool continues) {
    while (!cells.empty() && IsBlank(cells.back())) cells.pop_back();
    lines.push_back({std::move(cells), continues});
    if (lines.size() > kLinesKept) lines.pop_front();
  }

  bool BringBack(int columns, VTermScreenCell* cells, bool& continues) {
    if (lines.empty()) return false;
    const Line& line = lines.back();
    VTermScreenCell blank = Blank();
    for (int column = 0; column < columns; ++column)
      cells[column] = static_cast<size_t>(column) < line.cells.size() ? line.cells[static_cast<size_t>(column)] : blank;
    continues = line.continues;
    lines.pop_back();
    return true;
  }

  VTermScreenCell Blank() const {
    VTermScreenCell blank{};
    blank.width = 1;
    vterm_state_get_default_colors(state, &blank.fg, &blank.bg);
    return blank;
  }
};

// What the library reports of lines that scroll off the top, come back and move: where a
// row wrapped goes with it.
struct ScreenMirror::Reports {
  static int PushLine(int columns, const VTermScreenCell* cells, void* user) {
    auto& mirror = *static_cast<ScreenMirror*>(user);
    size_t row = mirror.scrolledSinceMove_++;
    bool continues = row < mirror.continues_.size() && mirror.continues_[row];
    mirror.scrolledOff_->Keep({cells, cells + columns}, continues);
    return 1;
  }

  static int PopLine(int columns, VTermScreenCell* cells, void* user) {
    auto& mirror = *static_cast<ScreenMirror*>(user);
    bool continues = false;
    if (!mirror.scrolledOff_->BringBack(columns, cells, continues)) return 0;
    mirror.broughtBack_.push_back(continues);
    return 1;
  }

  // Rows of the whole width moved (a scroll): their marks move along; the rows left are
  // cleared. The library then reports the damage as it does without this report.
  static int MoveRect(VTermRect destination, VTermRect source, void* user) {
    auto& mirror = *static_cast<ScreenMirror*>(user);
    mirror.scrolledSinceMove_ = 0;
    if (source.start_col != 0 || source.end_col != mirror.columns_) return 0;
    std::vector<bool> moved = mirror.continues_;
    for (int row = source.start_row; row < source.end_row; ++row) moved[static_cast<size_t>(row)] = false;
    for (int row = source.start_row; row < source.end_row; ++row) {
      int to = destination.start_row + row - source.start_row;
      if (to >= 0 && to < mirror.rows_) moved[static_cast<size_t>(to)] = mirror.continues_[static_cast<size_t>(row)];
    }
    mirror.continues_ = std::move(moved);
    return 0;
  }
};

ScreenMirror::ScreenMirror(int rows, int columns) : scrolledOff_(std::make_unique<ScrolledOff>()) {
  Start(rows, columns);
}

ScreenMirror::~ScreenMirror() { vterm_free(vterm_); }

// A new emulation of the size, on a clear screen.
void ScreenMirror::Start(int rows, int columns) {
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks all = Callbacks();
    all.sb_pushline = Reports::PushLine;
    all.sb_popline = Reports::PopLine;
    all.moverect = Reports::MoveRect;
    return all;
  }();
  vterm_ = vterm_new(rows, columns);
  screen_ = vterm_obtain_screen(vterm_);
  state_ = vterm_obtain_state(vterm_);
  rows_ = rows;
  columns_ = columns;
  scrolledOff_->state = state_;
  continues_.assign(static_cast<size_t>(rows), false);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, DropOutput, nullptr);
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

void ScreenMirror::Feed(const std::string& bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

// The marks of the rows follow them: those that scrolled off went into the kept lines,
// those brought back came from there.
bool ScreenMirror::Resize(int rows, int columns) {
  ForgetReads();
  if (columns != columns_ && !altScreen_) {
    Reflow(rows, columns);
    return true;
  }
  scrolledSinceMove_ = 0;
  broughtBack_.clear();
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  std::vector<bool> marks(broughtBack_.rbegin(), broughtBack_.rend());
  size_t gone = std::min(scrolledSinceMove_, continues_.size());
  marks.insert(marks.end(), continues_.begin() + static_cast<std::ptrdiff_t>(gone), continues_.end());
  marks.resize(static_cast<size_t>(rows), false);
  continues_ = std::move(marks);
  scrolledSinceMove_ = 0;
  return false;
}

namespace {

// A line as the columns it takes, blanks and the right halves of wide characters included.
using Columns = std::vector<VTermScreenCell>;

// The line cut into rows of the width; a wide character that would be cut goes to the
// next row whole. Where each row begins in the line.
std::vector<size_t> RowStarts(const Columns& line, int width) {
  std::vector<size_t> starts{0};
  size_t size = line.size(), step = static_cast<size_t>(width);
  for (size_t start = 0; start + step < size;) {
    size_t end = start + step;
    if (line[end].chars[0] == kWideRightHalf && end - 1 > start) --end;
    starts.push_back(end);
    start = end;
  }
  return starts;
}

}  // namespace

// The lines kept and the screen's rows joined where a row wrapped, cut again at the new
// width; the screen then shows the last rows of them all (its blank rows included), as
// tmux does, the cursor where its place in its line now is.
void ScreenMirror::Reflow(int rows, int columns) {
  std::vector<Columns> lines;
  Columns current;
  size_t cursorLine = 0, cursorOffset = 0;
  const Position at = cursor();
  auto add = [&](Columns cells, bool continues) {
    if (!continues)
      while (!cells.empty() && IsBlank(cells.back())) cells.pop_back();
    current.insert(current.end(), cells.begin(), cells.end());
    if (continues) return;
    lines.push_back(std::move(current));
    current.clear();
  };
  for (ScrolledOff::Line& line : scrolledOff_->lines) {
    if (line.continues) line.cells.resize(static_cast<size_t>(columns_), scrolledOff_->Blank());
    add(std::move(line.cells), line.continues);
  }
  for (int row = 0; row < rows_; ++row) {
    Columns cells(static_cast<size_t>(columns_));
    for (int column = 0; column < columns_; ++column)
      vterm_screen_get_cell(screen_, {row, column}, &cells[static_cast<size_t>(column)]);
    if (row == at.row) cursorLine = lines.size(), cursorOffset = current.size() + static_cast<size_t>(at.column);
    add(std::move(cells), row + 1 < rows_ && continues_[static_cast<size_t>(row)]);
  }
  if (!current.empty()) lines.push_back(std::move(current));

  // The rows, with their marks, and where the cursor is among them.
  std::vector<Columns> newRows;
  std::vector<bool> marks;
  size_t cursorRow = 0;
  int cursorColumn = 0;
  for (size_t index = 0; index < lines.size(); ++index) {
    const Columns& line = lines[index];
    std::vector<size_t> starts = RowStarts(line, columns);
    auto rowOf = [&](size_t offset) {
      size_t row = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
      return row;
    };
    if (index == cursorLine) {
      size_t row = rowOf(cursorOffset);
      size_t column = cursorOffset - starts[row];
      while (column >= static_cast<size_t>(columns) && row + 1 == starts.size()) {
        starts.push_back(starts.back() + static_cast<size_t>(columns));
        ++row;
        column -= static_cast<size_t>(columns);
      }
      cursorRow = newRows.size() + row;
      cursorColumn = static_cast<int>(std::min(column, static_cast<size_t>(columns - 1)));
    }
    for (size_t row = 0; row < starts.size(); ++row) {
      size_t from = std::min(starts[row], line.size());
      size_t to = row + 1 < starts.size() ? std::min(starts[row + 1], line.size()) : line.size();
      newRows.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(from), line.begin() + static_cast<std::ptrdiff_t>(to));
      marks.push_back(row + 1 < starts.size());
    }
  }
  size_t shown = static_cast<size_t>(rows);
  size_t top = std::min(newRows.size() > shown ? newRows.size() - shown : 0, cursorRow);
  if (cursorRow >= top + shown) top = cursorRow + 1 - shown;

  const std::string pen = Pen();
  const CursorLook look = cursorLook;
  vterm_free(vterm_);
  scrolledOff_->lines.clear();
  Start(rows, columns);
  for (size_t row = top > kLinesKept ? top - kLinesKept : 0; row < top; ++row)
    scrolledOff_->Keep(newRows[row], marks[row]);
  std::string bytes;
  for (size_t row = top; row < newRows.size() && row < top + static_cast<size_t>(rows); ++row)
    bytes += RowDrawing(static_cast<int>(row - top), newRows[row].data(), static_cast<int>(newRows[row].size()));
  bytes += pen + CursorTo({static_cast<int>(cursorRow - top), cursorColumn});
  if (!look.visible) bytes += "\x1b[?25l";
  Feed(bytes);
  cursorLook = look;
  for (size_t row = top; row < marks.size() && row < top + static_cast<size_t>(rows); ++row)
    continues_[row - top] = marks[row];
  waitsToWrap_ = false;
  lastCharacter_ = {-1, -1};
}

Cell ScreenMirror::Read(Position at) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, {at.row, at.column}, &cell);
  char32_t shown = cell.chars[0] == kWideRightHalf || cell.chars[0] == 0 ? U' ' : cell.chars[0];
  Cell read{dos::UnicodeToOem(shown), AttributeOf(screen_, cell)};
  // The right half of a wide character is drawn with its left half.
  std::string drawing;
  if (cell.chars[0] != kWideRightHalf && cell.width > 0) {
    drawing = CursorTo(at) + Sgr(LookOf(cell));
    // An empty cell is erased rather than written with a blank, so that a terminal that
    // keeps lines only as long as their last written cell keeps them as they were.
    if (cell.chars[0] == 0) drawing += kEraseCharacter;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) dos::AppendUtf8(drawing, cell.chars[i]);
  }
  // The first reading since the session last wrote is what a restore brings back.
  remembered_.try_emplace({at.row, at.column}, Remembered{read, drawing, IsBlank(cell)});
  return read;
}

// Whether the row from here on was blank when it was read (or is blank now where it was
// not read): then the whole rest of the line is erased, as it was.
bool ScreenMirror::BlankToLineEnd(Position at) const {
  for (int column = at.column; column < columns_; ++column) {
    auto found = remembered_.find({at.row, column});
    if (found != remembered_.end()) {
      if (!found->second.blank) return false;
      continue;
    }
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, {at.row, column}, &cell);
    if (!IsBlank(cell)) return false;
  }
  return true;
}

std::string ScreenMirror::Draw(Position at, Cell cell) {
  auto found = remembered_.find({at.row, at.column});
  if (found != remembered_.end() && found->second.read == cell) {
    if (BlankToLineEnd(at)) return Emit(CursorTo(at) + "\x1b[0m" + kEraseLineEnd + Restore());
    return Emit(found->second.drawing + Restore());
  }
  std::string drawing = CursorTo(at) + Sgr(LookOf(cell.attribute));
  dos::AppendUtf8(drawing, dos::OemGlyph(cell.character));
  return Emit(drawing + Restore());
}

// A character written at the cursor is the damage of its cells on the cursor's row, from
// the cursor on, that then hold a character (an erase leaves none). One that reaches the
// row's end leaves the cursor where it is, waiting to wrap, until the cursor moves.
void ScreenMirror::NoteDamage(int startRow, int endRow, int startColumn, int endColumn) {
  Position at = cursor();
  if (endRow - startRow != 1 || at.row != startRow || at.column != startColumn) return;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, {at.row, at.column}, &cell);
  if (cell.chars[0] == 0) return;
  // A character at a row's start: the row above wrapped into it when the cursor waited at
  // that row's end (the row has scrolled up under it when it was the last).
  if (at.column == 0 && at.row > 0) {
    bool wrapped = waitsToWrap_ && lastCharacter_.column == columns_ - 1 &&
                   (lastCharacter_.row == at.row - 1 || lastCharacter_.row == at.row);
    continues_[static_cast<size_t>(at.row - 1)] = wrapped;
  }
  lastCharacter_ = at;
  waitsToWrap_ = endColumn >= columns_;
}

void ScreenMirror::NoteCursor(Position to) { waitsToWrap_ = waitsToWrap_ && to == lastCharacter_; }

std::string ScreenMirror::CharacterAt(Position at) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, {at.row, at.column}, &cell);
  std::string drawing = Sgr(LookOf(cell));
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) dos::AppendUtf8(drawing, cell.chars[i]);
  return drawing;
}

std::string ScreenMirror::Pen() const { return Sgr(PenOf(state_)); }

std::string ScreenMirror::MoveCursor(Position to) { return Emit(CursorTo(to)); }

std::string ScreenMirror::Clear() { return Emit("\x1b[0m\x1b[H\x1b[2J"); }

// Row by row: the row erased, then its cells that are not blank, each in its look (an
// erased cell of a colour erased again in it); the look is sent only where it changes.
std::string ScreenMirror::Repaint() const {
  std::string bytes;
  std::vector<VTermScreenCell> cells(static_cast<size_t>(columns_));
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column)
      vterm_screen_get_cell(screen_, {row, column}, &cells[static_cast<size_t>(column)]);
    bytes += RowDrawing(row, cells.data(), columns_);
  }
  return encoding_.ToTerminal(bytes + Restore());
}

// The session's pen and cursor as they were: what it writes next looks and lands as it expects.
std::string ScreenMirror::Restore() const { return Sgr(PenOf(state_)) + CursorTo(cursor()); }

std::string ScreenMirror::Emit(std::string bytes) {
  Feed(bytes);
  return encoding_.ToTerminal(bytes);
}

Position ScreenMirror::cursor() const {
  VTermPos at;
  vterm_state_get_cursorpos(state_, &at);
  return {at.row, at.col};
}

// Block, underline and bar as scan lines 0-7, 6-7 and 0-1; bit 5 hides the cursor.
CursorShape ScreenMirror::cursorShape() const {
  CursorShape shape{0, 7};
  if (cursorLook.shape == VTERM_PROP_CURSORSHAPE_UNDERLINE) shape = {6, 7};
  if (cursorLook.shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT) shape = {0, 1};
  if (!cursorLook.visible) shape.start |= kCursorHidden;
  return shape;
}

std::string ScreenMirror::SetCursorShape(CursorShape shape) {
  bool visible = (shape.start & kCursorHidden) == 0;
  int start = shape.start & 0x1F;
  int look = start >= 4 ? VTERM_PROP_CURSORSHAPE_UNDERLINE
             : shape.end - start >= 3 ? VTERM_PROP_CURSORSHAPE_BLOCK
                                      : VTERM_PROP_CURSORSHAPE_BAR_LEFT;
  std::string bytes;
  // Only what changes is sent, so a terminal's own cursor stays as its user set it.
  if (look != cursorLook.shape) {
    int style = look == VTERM_PROP_CURSORSHAPE_BLOCK ? 2 : look == VTERM_PROP_CURSORSHAPE_UNDERLINE ? 4 : 6;
    bytes += "\x1b[" + std::to_string(style - (cursorLook.blink ? 1 : 0)) + " q";
  }
  if (visible != cursorLook.visible) bytes += visible ? "\x1b[?25h" : "\x1b[?25l";
  return Emit(bytes);
}

}  // namespace bios
