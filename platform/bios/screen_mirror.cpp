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

int OnPushLine(int columns, const VTermScreenCell* cells, void* user);
int OnPopLine(int columns, VTermScreenCell* cells, void* user);

VTermScreenCallbacks Callbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnTermProp;
  callbacks.damage = OnDamage;
  callbacks.movecursor = OnMoveCursor;
  callbacks.sb_pushline = OnPushLine;
  callbacks.sb_popline = OnPopLine;
  return callbacks;
}
const VTermScreenCallbacks kCallbacks = Callbacks();

bool IsBlank(const VTermScreenCell& cell) {
  const auto& a = cell.attrs;
  bool plain = !a.bold && !a.underline && !a.italic && !a.blink && !a.reverse && !a.strike && !a.font;
  return cell.chars[0] == 0 && plain && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

}  // namespace

// The lines that scrolled off the top, without the blank cells at their ends, the oldest
// first, as many as are kept; a taller screen takes them back from the newest.
struct ScreenMirror::ScrolledOff {
  VTermState* state;
  std::deque<std::vector<VTermScreenCell>> lines;

  void Keep(int columns, const VTermScreenCell* cells) {
    int used = columns;
    while (used > 0 && IsBlank(cells[used - 1])) --used;
    lines.emplace_back(cells, cells + used);
    if (lines.size() > kLinesKept) lines.pop_front();
  }

  bool BringBack(int columns, VTermScreenCell* cells) {
    if (lines.empty()) return false;
    const std::vector<VTermScreenCell>& line = lines.back();
    VTermScreenCell blank{};
    blank.width = 1;
    vterm_state_get_default_colors(state, &blank.fg, &blank.bg);
    for (int column = 0; column < columns; ++column)
      cells[column] = static_cast<size_t>(column) < line.size() ? line[static_cast<size_t>(column)] : blank;
    lines.pop_back();
    return true;
  }
};

namespace {

int OnPushLine(int columns, const VTermScreenCell* cells, void* user) {
  static_cast<ScreenMirror*>(user)->scrolledOff().Keep(columns, cells);
  return 1;
}

int OnPopLine(int columns, VTermScreenCell* cells, void* user) {
  return static_cast<ScreenMirror*>(user)->scrolledOff().BringBack(columns, cells) ? 1 : 0;
}

}  // namespace

ScreenMirror::ScreenMirror(int rows, int columns)
    : vterm_(vterm_new(rows, columns)),
      screen_(vterm_obtain_screen(vterm_)),
      state_(vterm_obtain_state(vterm_)),
      rows_(rows),
      columns_(columns),
      scrolledOff_(std::make_unique<ScrolledOff>(ScrolledOff{state_, {}})) {
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, DropOutput, nullptr);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

ScreenMirror::~ScreenMirror() { vterm_free(vterm_); }

void ScreenMirror::Feed(const std::string& bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void ScreenMirror::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  ForgetReads();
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
  for (int row = 0; row < rows_; ++row) {
    bytes += CursorTo({row, 0}) + "\x1b[0m\x1b[2K";
    std::string look = "\x1b[0m";
    bool placed = true;  // the terminal's cursor stands on the cell
    for (int column = 0; column < columns_;) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, {row, column}, &cell);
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
