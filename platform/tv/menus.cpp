/*
 * Runs the menu bar and its pulled-down box in a loop of their own, and draws a status line that
 * turns clicks and keys into commands. A title click, an Alt letter or cmMenu starts the menu
 * loop, which takes events until a command is chosen or the menu is left; the chosen command is
 * then posted as an ordinary event. The box keeps no items or selection, but reads both from the
 * bar, so it must not outlive the bar. The status line picks its items by the help context of the
 * top view.
 */
#include "platform/tv/menus.h"

#include <algorithm>
#include <cctype>

namespace tv {
namespace {

uchar lo(ushort color) { return static_cast<uchar>(color & 0xFF); }
uchar hi(ushort color) { return static_cast<uchar>(color >> 8); }

// One palette shared by the bar, the box and the status line, so that the same color indexes mean
// the same in all three.
const TPalette& MenuPalette() {
  static const TPalette palette("\x02\x03\x04\x05\x06\x07", 6);
  return palette;
}

}  // namespace

TMenuItem menuItem(const std::string& name, ushort command, ushort keyCode, ushort helpCtx,
                   const std::string& param) {
  return TMenuItem{name, command, keyCode, helpCtx, param, {}};
}

TMenuItem subMenu(const std::string& name, ushort keyCode, ushort helpCtx, std::vector<TMenuItem> items) {
  return TMenuItem{name, 0, keyCode, helpCtx, "", std::move(items)};
}

// The empty name is what makes the item a separator.
TMenuItem menuLine() { return TMenuItem{}; }

// ---- TMenuBar

TMenuBar::TMenuBar(const TRect& bounds, std::vector<TMenuItem> menu) : TView(bounds), menu_(std::move(menu)) {
  growMode = gfGrowHiX;
  options |= ofPreProcess;
}

// The box refers to this bar, so it goes first.
TMenuBar::~TMenuBar() { pullDown(false); }

const TPalette& TMenuBar::getPalette() const { return MenuPalette(); }

// Each title takes its name and a blank on both sides, after one free cell: names of 4 and 5 cells
// start at 1 and 7, and a third at 14.
int TMenuBar::titleX(int index) const {
  int x = 1;
  for (int i = 0; i < index; ++i) x += cstrLen(menu_[static_cast<std::size_t>(i)].name) + 2;
  return x;
}

int TMenuBar::titleAt(int x) const {
  for (int i = 0; i < static_cast<int>(menu_.size()); ++i) {
    int l = titleX(i), w = cstrLen(menu_[static_cast<std::size_t>(i)].name) + 2;
    if (x >= l && x < l + w) return i;
  }
  return -1;
}

void TMenuBar::draw() {
  ushort normal = getColor(0x0301);
  ushort selected = getColor(0x0604);
  TDrawBuffer b(size.x);
  b.moveChar(0, ' ', lo(normal), size.x);
  for (int i = 0; i < static_cast<int>(menu_.size()); ++i) {
    // The low byte colors the title, the high byte its highlighted letter; the titles stay plain
    // while the menu is not running.
    ushort color = running_ && i == active_ ? selected : normal;
    std::string title = " " + menu_[static_cast<std::size_t>(i)].name + " ";
    b.moveCStr(titleX(i), title, lo(color), hi(color));
  }
  writeLine(0, 0, size.x, 1, b);
}

ushort TMenuBar::getHelpCtx() {
  if (!running_) return helpCtx;
  const TMenuItem& title = menu_[static_cast<std::size_t>(active_)];
  // item_ can be -1 when a submenu holds nothing but separators; the title's own context serves
  // then.
  if (box_ && item_ >= 0 && item_ < static_cast<int>(items().size())) {
    return items()[static_cast<std::size_t>(item_)].helpCtx;
  }
  return title.helpCtx;
}

int TMenuBar::findHotKey(const std::vector<TMenuItem>& list, char key) const {
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    if (!list[static_cast<std::size_t>(i)].isSeparator() && hotKey(list[static_cast<std::size_t>(i)].name) == key) return i;
  }
  return -1;
}

// Searches the items of all submenus, open or not. A disabled match is passed over, so a later
// item with the same key can still answer. The result is an int to keep -1 apart from every ushort
// command.
int TMenuBar::findShortcut(ushort keyCode) const {
  for (const auto& title : menu_) {
    for (const auto& item : title.subMenu) {
      if (item.keyCode == keyCode && choosable(item)) return item.command;
    }
  }
  return -1;
}

// Steps round the list past separators and wraps at both ends: with 5 items, going up from 0 gives
// ((0 - 1) % 5 + 5) % 5 = 4. Starting from -1 with step 1 tries item 0 first. With no item to land
// on, from comes back unchanged.
int TMenuBar::nextItem(int from, int step) const {
  int n = static_cast<int>(items().size());
  for (int i = 1; i <= n; ++i) {
    int candidate = ((from + step * i) % n + n) % n;
    if (!items()[static_cast<std::size_t>(candidate)].isSeparator()) return candidate;
  }
  return from;
}

// An open box is always deleted first, so calling this with true also replaces the box after
// active_ has changed. The highlight then returns to the first item that is not a separator.
void TMenuBar::pullDown(bool down) {
  if (box_) {
    delete box_;
    box_ = nullptr;
  }
  if (down && owner) {
    TPoint at = origin;
    item_ = nextItem(-1, 1);
    box_ = new TMenuBox(TMenuBox::boundsFor(items(), at.x + titleX(active_), at.y + 1), *this);
    owner->insert(box_);
  }
  drawView();
}

void TMenuBar::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  ushort chosen = 0;
  if (event.what == evMouseDown && mouseInView(event.mouse.where)) {
    int title = titleAt(makeLocal(event.mouse.where).x);
    clearEvent(event);
    // A click on the bar beside the titles is used up without starting the menu.
    if (title < 0) return;
    chosen = run(title, true);
  } else if (event.what == evKeyDown) {
    if (char key = altChar(event.keyDown.keyCode)) {
      int title = findHotKey(menu_, key);
      // An Alt key that no title claims is left uncleared for other views.
      if (title < 0) return;
      clearEvent(event);
      chosen = run(title, true);
    } else if (int command = findShortcut(event.keyDown.keyCode); command >= 0) {
      clearEvent(event);
      chosen = static_cast<ushort>(command);
    } else {
      return;
    }
  } else if (event.what == evCommand && event.message.command == cmMenu) {
    clearEvent(event);
    chosen = run(0, false);
  } else {
    return;
  }
  // 0 means that the menu was left without a choice.
  if (chosen && commandEnabled(chosen)) putEvent(TEvent::command(chosen));
}

// Takes over event handling until done_ is set. The former theTopView is kept and put back, and
// running_ makes getHelpCtx answer for the highlighted entry meanwhile. An empty menu must be
// turned away first, since items() indexes menu_ by active_.
ushort TMenuBar::run(int first, bool down) {
  if (menu_.empty()) return 0;
  TView* savedTop = theTopView;
  theTopView = this;
  running_ = true;
  chosen_ = 0;
  done_ = false;
  active_ = std::clamp(first, 0, static_cast<int>(menu_.size()) - 1);
  pullDown(down);
  while (!done_) {
    drawView();
    TEvent e;
    getEvent(e);
    if (e.what == evKeyDown) runKey(e.keyDown.keyCode, e.keyDown.charCode());
    else if (e.what & evMouse) runMouse(e);
    else if (e.what == evCommand) {
      // A command from the status line (F1, F3) leaves the menu and is carried out.
      putEvent(e);
      // The event has been put back and chosen_ is still 0, so the caller does not post a second
      // command.
      done_ = true;
    }
  }
  pullDown(false);
  running_ = false;
  theTopView = savedTop;
  // Drawn again because pullDown drew the bar while running_ was still set, with the title
  // highlighted.
  drawView();
  return chosen_;
}

// An index out of range, such as -1 from a failed search, or a disabled item changes nothing and
// the menu goes on.
void TMenuBar::choose(int index) {
  if (index < 0 || index >= static_cast<int>(items().size())) return;
  const TMenuItem& item = items()[static_cast<std::size_t>(index)];
  if (!choosable(item)) return;
  chosen_ = item.command;
  done_ = true;
}

void TMenuBar::openTitle(int index) {
  active_ = index;
  pullDown(true);
}

void TMenuBar::moveTitle(int step) {
  int n = static_cast<int>(menu_.size());
  active_ = ((active_ + step) % n + n) % n;
  // The argument is worked out before the old box is deleted, so a pulled-down menu stays down and
  // a closed one stays closed.
  pullDown(box_ != nullptr);
}

void TMenuBar::runKey(ushort key, uchar typed) {
  switch (key) {
    case kbLeft: moveTitle(-1); return;
    case kbRight: moveTitle(1); return;
    case kbDown:
      if (box_) item_ = nextItem(item_, 1);
      else pullDown(true);
      return;
    case kbUp:
      if (box_) item_ = nextItem(item_, -1);
      return;
    case kbEnter:
      if (box_) choose(item_);
      else pullDown(true);
      return;
    case kbEsc:
      // The first Esc closes the box, the next one leaves the menu.
      if (box_) pullDown(false);
      else done_ = true;
      return;
    case kbF10: done_ = true; return;
    default: break;
  }
  if (char alt = altChar(key)) {
    int title = findHotKey(menu_, alt);
    if (title >= 0) openTitle(title);
    else done_ = true;
  } else if (typed > ' ') {
    char upper = static_cast<char>(std::toupper(typed));
    // With a box open, letters pick among its items and no longer among the titles; an unknown
    // letter is ignored.
    if (box_) choose(findHotKey(items(), upper));
    else if (int title = findHotKey(menu_, upper); title >= 0) openTitle(title);
  } else if (int command = findShortcut(key); command >= 0) {
    chosen_ = static_cast<ushort>(command);
    done_ = true;
  }
}

void TMenuBar::runMouse(const TEvent& e) {
  if (mouseInView(e.mouse.where)) {
    int title = titleAt(makeLocal(e.mouse.where).x);
    // The title already open is left alone, as opening it again would move the highlight back to
    // the first item. A release is ignored here, so the button can come up on the title and leave
    // the box open.
    if (title >= 0 && (title != active_ || !box_) && e.what != evMouseUp) openTitle(title);
    return;
  }
  int item = box_ ? box_->itemAt(e.mouse.where) : -1;
  if (item >= 0) {
    item_ = item;
    // Moving or pressing just highlights; the release chooses, so one can press on a title, drag
    // down and let go. A press on the frame or a separator finds no item and closes the menu.
    if (e.what == evMouseUp) choose(item);
  } else if (e.what == evMouseDown) {
    done_ = true;  // a click beside the menu closes it
  }
}

// ---- TMenuBox

TMenuBox::TMenuBox(const TRect& bounds, TMenuBar& bar) : TView(bounds), bar_(bar) {}

const TPalette& TMenuBox::getPalette() const { return MenuPalette(); }

TRect TMenuBox::boundsFor(const std::vector<TMenuItem>& items, int x, int y) {
  int width = 10;
  for (const auto& item : items) {
    // The 6 extra cells are the frame and a blank at each side plus two spare; a key text adds its
    // length and 2 more. A name of 4 cells with "F3" needs 4 + 6 + 4 = 14. The height adds two
    // frame rows.
    int w = cstrLen(item.name) + 6 + (item.param.empty() ? 0 : static_cast<int>(item.param.size()) + 2);
    width = std::max(width, w);
  }
  return TRect(x, y, x + width, y + static_cast<int>(items.size()) + 2);
}

int TMenuBox::itemAt(TPoint global) const {
  TPoint local = makeLocal(global);
  if (local.x <= 0 || local.x >= size.x - 1) return -1;
  // Row 0 is the frame, so local row 1 is item 0.
  int index = local.y - 1;
  if (index < 0 || index >= static_cast<int>(bar_.items().size())) return -1;
  return bar_.items()[static_cast<std::size_t>(index)].isSeparator() ? -1 : index;
}

void TMenuBox::draw() {
  ushort normal = getColor(0x0301);
  uchar frame = lo(normal);
  int w = size.x;
  auto line = [&](int y, uchar left, uchar fill, uchar right) {
    TDrawBuffer b(w);
    b.moveChar(0, fill, frame, w);
    b.putChar(0, left);
    b.putChar(w - 1, right);
    writeLine(0, y, w, 1, b);
  };
  line(0, 0xDA, 0xC4, 0xBF);
  const auto& items = bar_.items();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const TMenuItem& item = items[static_cast<std::size_t>(i)];
    if (item.isSeparator()) {
      line(i + 1, 0xC3, 0xC4, 0xB4);
      continue;
    }
    bool enabled = TView::commandEnabled(item.command);
    bool selected = i == bar_.item_;
    // Four cases: a selected item keeps its own color when disabled, so the highlight can be
    // followed across items that cannot be chosen.
    ushort color = selected ? (enabled ? getColor(0x0604) : getColor(0x0505))
                            : (enabled ? normal : getColor(0x0202));
    TDrawBuffer b(w);
    b.moveChar(0, ' ', lo(color), w);
    // The frame cells are painted over the filled row, which keeps the highlight inside the box.
    b.moveChar(0, 0xB3, frame, 1);
    b.moveChar(w - 1, 0xB3, frame, 1);
    b.moveCStr(2, item.name, lo(color), hi(color));
    if (!item.param.empty()) b.moveStr(w - 2 - static_cast<int>(item.param.size()), item.param, lo(color));
    writeLine(0, i + 1, w, 1, b);
  }
  line(size.y - 1, 0xC0, 0xC4, 0xD9);
}

// ---- TStatusLine

TStatusLine::TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs)
    : TView(bounds), defs_(std::move(defs)) {
  options |= ofPreProcess;
  eventMask |= evBroadcast;
  growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  // Within a constructor this reaches the statusContext of this class, even if a derived class
  // overrides it.
  update();
}

const TPalette& TStatusLine::getPalette() const { return MenuPalette(); }

const std::vector<TStatusItem>& TStatusLine::items() const {
  // A lasting empty list, so that the returned reference stays valid when no definition fits.
  static const std::vector<TStatusItem> none;
  return chosen_ ? defs_[shown_].items : none;
}

ushort TStatusLine::statusContext() {
  TView* top = TopView();
  return top ? top->getHelpCtx() : hcNoContext;
}

void TStatusLine::update() {
  ushort h = statusContext();
  for (std::size_t i = 0; i < defs_.size(); ++i) {
    // Both ends count and the first fitting range wins, so a narrow range must stand before a wide
    // one such as 0 to 0xFFFF.
    if (h >= defs_[i].min && h <= defs_[i].max) {
      if (!chosen_ || shown_ != i || helpCtx != h) drawView();
      shown_ = i;
      chosen_ = true;
      helpCtx = h;
      return;
    }
  }
  chosen_ = false;
  helpCtx = h;
}

int TStatusLine::itemAt(int x) const {
  int i = 0;
  for (int n = 0; n < static_cast<int>(items().size()); ++n) {
    const TStatusItem& item = items()[static_cast<std::size_t>(n)];
    if (item.text.empty()) continue;
    // An item covers its text and a blank on both sides: a text of 7 cells at 0 takes cells 0 to
    // 8, and the next starts at 9. Items without text take no room, and draw must count the same
    // way.
    int k = i + cstrLen(item.text) + 2;
    if (x >= i && x < k) return n;
    i = k;
  }
  return -1;
}

void TStatusLine::draw() {
  ushort normal = getColor(0x0301);
  ushort disabled = getColor(0x0202);
  TDrawBuffer b(size.x);
  b.moveChar(0, ' ', lo(normal), size.x);
  int i = 0;
  for (const TStatusItem& item : items()) {
    if (item.text.empty()) continue;
    int l = cstrLen(item.text);
    // The text ends at cell i + l, so an item that would be cut off at the right edge is left out
    // whole.
    if (i + l < size.x) {
      ushort color = (item.command == 0 || commandEnabled(item.command)) ? normal : disabled;
      b.moveCStr(i + 1, item.text, lo(color), hi(color));
    }
    i += l + 2;
  }
  writeLine(0, 0, size.x, 1, b);
}

void TStatusLine::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  switch (event.what) {
    case evMouseDown: {
      TEvent e = event;
      int item;
      do {
        item = mouseInView(e.mouse.where) ? itemAt(makeLocal(e.mouse.where).x) : -1;
      } while (mouseEvent(e, evMouseMove));
      // The item under the last tracked position counts, so sliding off before letting go cancels
      // the click.
      if (item >= 0) {
        const TStatusItem& hit = items()[static_cast<std::size_t>(item)];
        if (hit.command && commandEnabled(hit.command)) putEvent(TEvent::command(hit.command));
      }
      clearEvent(event);
      break;
    }
    case evKeyDown:
      for (const TStatusItem& item : items()) {
        if (item.keyCode && event.keyDown.keyCode == item.keyCode && item.command &&
            commandEnabled(item.command)) {
          // The key event becomes the command in place, not cleared, so it travels on to the views
          // that follow. Items without text still answer to their keys.
          event = TEvent::command(item.command);
          return;
        }
      }
      break;
    case evBroadcast:
      // Enabled and disabled items differ in color, so a change of the command set needs a redraw.
      if (event.message.command == cmCommandSetChanged) drawView();
      break;
    default: break;
  }
}

}  // namespace tv
