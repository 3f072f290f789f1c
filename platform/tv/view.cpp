/*
 * Draws a tree of views into one shared screen and routes events through it. A group owns its
 * children in a back-to-front list: drawing goes forward through it, and a mouse event goes to the
 * last child under the pointer. Positions are relative to the owner, so writing, hit tests and
 * colour lookup walk the owner chain upwards. State changes only raise needsRedraw, and the
 * drawing happens later. A modal view runs its own loop in execute() until endModal stores a
 * command that valid() accepts.
 */
#include "platform/tv/view.h"

#include <algorithm>
#include <cctype>

namespace tv {

TScreen* TView::screen = nullptr;
TView* TView::theTopView = nullptr;
bool TView::needsRedraw = true;
bool TView::commandSetChanged = false;
std::bitset<256> TView::disabledCommands_;

// ---- TDrawBuffer

void TDrawBuffer::moveChar(int indent, uchar c, uchar attr, int count) {
  // A zero character or a zero attribute leaves that half of the cell as it was, so one call can
  // recolour text without changing it. Cells left or right of the buffer are skipped.
  for (int i = indent; i < indent + count && i < width(); ++i) {
    if (i < 0) continue;
    if (c) cells_[static_cast<std::size_t>(i)].ch = c;
    if (attr) cells_[static_cast<std::size_t>(i)].attr = attr;
  }
}

// The result counts positions passed, including those cut off on the left: "abc" at indent -2
// writes only the "c" into cell 0 but returns 3.
int TDrawBuffer::moveStr(int indent, const std::string& text, uchar attr) {
  int i = indent;
  for (unsigned char c : text) {
    if (i >= width()) break;
    if (i >= 0) {
      cells_[static_cast<std::size_t>(i)].ch = c;
      if (attr) cells_[static_cast<std::size_t>(i)].attr = attr;
    }
    ++i;
  }
  return i - indent;
}

// A tilde switches the attribute and takes up no cell. Unlike moveStr, this stores the attribute
// even when it is zero.
int TDrawBuffer::moveCStr(int indent, const std::string& text, uchar lo, uchar hi) {
  int i = indent;
  bool high = false;
  for (unsigned char c : text) {
    if (c == '~') {
      high = !high;
      continue;
    }
    if (i >= width()) break;
    if (i >= 0) cells_[static_cast<std::size_t>(i)] = TCell{c, high ? hi : lo};
    ++i;
  }
  return i - indent;
}

void TDrawBuffer::putChar(int indent, uchar c) {
  if (indent >= 0 && indent < width()) cells_[static_cast<std::size_t>(indent)].ch = c;
}

void TDrawBuffer::putAttribute(int indent, uchar attr) {
  if (indent >= 0 && indent < width()) cells_[static_cast<std::size_t>(indent)].attr = attr;
}

int cstrLen(const std::string& text) {
  // Must agree with moveCStr about what takes up a cell: "~O~K" counts as 2.
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c != '~'; }));
}

char hotKey(const std::string& text) {
  auto tilde = text.find('~');
  // A tilde at the very end has no character after it and counts as no hot key.
  if (tilde == std::string::npos || tilde + 1 >= text.size()) return 0;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // characters above 0x7F may have.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[tilde + 1])));
}

// ---- TView

TView::TView(const TRect& bounds) { setBounds(bounds); }

TView::~TView() {
  // A view may be deleted while still inserted; taking it out here leaves no dangling pointer in
  // the owner's list or in its current.
  if (owner) owner->remove(this);
  if (theTopView == this) theTopView = nullptr;
}

void TView::draw() {
  TDrawBuffer b(size.x);
  b.moveChar(0, ' ', getColor(1) & 0xFF, size.x);
  writeLine(0, 0, size.x, size.y, b);
}

void TView::drawView() { needsRedraw = true; }

void TView::handleEvent(TEvent& event) {
  // A click on an unselected view selects it and is used up by that, unless ofFirstClick lets the
  // same click act as well.
  if (event.what == evMouseDown && (options & ofSelectable) &&
      !(state & (sfSelected | sfDisabled))) {
    select();
    if (!(options & ofFirstClick)) clearEvent(event);
  }
}

const TPalette& TView::getPalette() const {
  static const TPalette empty;
  return empty;
}

// Follows an index up the owner chain: if entry 3 here holds 5, the next owner with a palette is
// asked for its entry 5. What the last palette yields is the attribute. An index of zero or one
// past the end of a palette gives kErrorAttr, so a wrong colour shows on the screen.
uchar TView::mapColor(uchar color) const {
  if (color == 0) return kErrorAttr;
  for (const TView* v = this; v; v = v->owner) {
    const TPalette& p = v->getPalette();
    if (p.empty()) continue;
    if (color > p.size()) return kErrorAttr;
    color = static_cast<uchar>(p[color - 1]);
    if (color == 0) return kErrorAttr;
  }
  return color;
}

// A high byte of zero means that there is no second colour; it stays zero and does not become
// kErrorAttr.
ushort TView::getColor(ushort pair) const {
  ushort lo = mapColor(static_cast<uchar>(pair & 0xFF));
  ushort hi = (pair >> 8) ? mapColor(static_cast<uchar>(pair >> 8)) : 0;
  return static_cast<ushort>(lo | (hi << 8));
}

ushort TView::getHelpCtx() {
  if (state & sfDragging) return hcDragging;
  return helpCtx;
}

bool TView::valid(ushort) { return true; }

void TView::setState(ushort flag, bool enable) {
  if (enable) state |= flag;
  else state &= static_cast<ushort>(~flag);
  // Focus follows selection: a view gains it only when its owner is focused too. The call is
  // virtual, so a group hands the change on to its own current view, and so on down the tree.
  if ((flag & sfSelected) && owner) {
    bool focused = enable && (owner->state & sfFocused);
    setState(sfFocused, focused);
  }
  drawView();
}

// A plain view has no event loop, so running it through execView ends at once with cmCancel.
ushort TView::execute() { return cmCancel; }

void TView::endModal(ushort command) {
  // The request goes to the modal view wherever it started. The test against this stops a modal
  // view without an override from calling itself forever.
  if (TView* top = TopView(); top && top != this) top->endModal(command);
}

void TView::sizeLimits(TPoint& min, TPoint& max) {
  min = {0, 0};
  max = owner ? owner->size : TPoint{32767, 32767};
}

void TView::rememberDesign() {
  design_ = getBounds();
  designOwnerSize_ = owner ? owner->size : size;
  // Without an owner there is no size to compare with, so calcBounds then falls back on the
  // current bounds and the delta passed in.
  designed_ = owner != nullptr;
}

void TView::calcBounds(TRect& bounds, TPoint delta) {
  // From the design when there is one: the whole change of the owner's size since then,
  // not the last step of it, so that nothing is lost while the owner was very small.
  bounds = designed_ && owner ? design_ : getBounds();
  // With a design of (0,0)-(80,23) in an 80x25 owner that is now 100x30, delta becomes (20,5).
  // Both gfGrowHi flags then give (0,0)-(100,28).
  if (designed_ && owner) delta = owner->size - designOwnerSize_;
  auto grow = [&](int& value, int d) {
    // gfGrowRel cancels the movement of all four sides; the size limits below still apply.
    if (growMode & gfGrowRel) return;
    value += d;
  };
  if (growMode & gfGrowLoX) grow(bounds.a.x, delta.x);
  if (growMode & gfGrowHiX) grow(bounds.b.x, delta.x);
  if (growMode & gfGrowLoY) grow(bounds.a.y, delta.y);
  if (growMode & gfGrowHiY) grow(bounds.b.y, delta.y);
  TPoint min, max;
  sizeLimits(min, max);
  // std::clamp needs its low bound not above its high one. When the owner is smaller than the
  // minimum size, the inner std::max lets the minimum win.
  bounds.b.x = bounds.a.x + std::clamp(bounds.width(), min.x, std::max(min.x, max.x));
  bounds.b.y = bounds.a.y + std::clamp(bounds.height(), min.y, std::max(min.y, max.y));
}

void TView::changeBounds(const TRect& bounds) {
  setBounds(bounds);
  drawView();
}

void TView::setBounds(const TRect& bounds) {
  origin = bounds.a;
  size = bounds.b - bounds.a;
}

// For deliberate placement: the origin is kept and the size is limited. The result becomes the new
// design, whereas the changeBounds call a group makes on resizing leaves the design alone.
void TView::locate(TRect bounds) {
  TPoint min, max;
  sizeLimits(min, max);
  bounds.b.x = bounds.a.x + std::clamp(bounds.width(), min.x, std::max(min.x, max.x));
  bounds.b.y = bounds.a.y + std::clamp(bounds.height(), min.y, std::max(min.y, max.y));
  if (bounds != getBounds()) changeBounds(bounds);
  rememberDesign();
}

void TView::moveTo(int x, int y) { locate(TRect(x, y, x + size.x, y + size.y)); }

TPoint TView::makeGlobal(TPoint p) const {
  for (const TView* v = this; v; v = v->owner) p = p + v->origin;
  return p;
}

TPoint TView::makeLocal(TPoint p) const {
  for (const TView* v = this; v; v = v->owner) p = p - v->origin;
  return p;
}

bool TView::mouseInView(TPoint where) const { return getExtent().contains(makeLocal(where)); }

bool TView::containsMouse(const TEvent& event) const {
  return (state & sfVisible) && mouseInView(event.mouse.where);
}

void TView::select() {
  if ((options & ofSelectable) && owner) owner->setCurrent(this);
}

void TView::clearEvent(TEvent& event) {
  event.what = evNothing;
  event.message.infoPtr = this;
}

// Events come from the top of the owner chain, so some view there has to override this to supply
// them.
void TView::getEvent(TEvent& event) {
  if (owner) owner->getEvent(event);
  else event.what = evNothing;
}

void TView::putEvent(const TEvent& event) {
  if (owner) owner->putEvent(event);
}

// Discards other events until one in the mask or a button release arrives. The release ends the
// wait even if the mask lacks evMouseUp, and the event then still holds where it happened.
bool TView::mouseEvent(TEvent& event, ushort mask) {
  do {
    getEvent(event);
  } while (!(event.what & (mask | evMouseUp)));
  return event.what != evMouseUp;
}

// While execView runs, its view is the answer for the whole tree; otherwise the nearest modal view
// among this one and its owners, or null.
TView* TView::TopView() {
  if (theTopView) return theTopView;
  TView* p = this;
  while (p && !(p->state & sfModal)) p = p->owner;
  return p;
}

TView* TView::nextView() const {
  if (!owner) return nullptr;
  auto& c = owner->children;
  auto it = std::find(c.begin(), c.end(), this);
  if (it == c.end() || ++it == c.end()) return nullptr;
  return *it;
}

// Commands above 255 have no bit in the set and count as enabled. The range test must come first,
// since indexing a bitset past its end is undefined.
bool TView::commandEnabled(ushort command) { return command > 255 || !disabledCommands_[command]; }

void TView::enableCommand(ushort command) {
  // Returns early when nothing changes, so that commandSetChanged is raised only by a real change.
  if (command > 255 || !disabledCommands_[command]) return;
  disabledCommands_[command] = false;
  commandSetChanged = true;
}

void TView::disableCommand(ushort command) {
  if (command > 255 || disabledCommands_[command]) return;
  disabledCommands_[command] = true;
  commandSetChanged = true;
}

void TView::writeChar(int x, int y, uchar c, uchar color, int count) {
  TDrawBuffer b(count);
  b.moveChar(0, c, mapColor(color), count);
  writeLine(x, y, count, 1, b);
}

void TView::writeStr(int x, int y, const std::string& text, uchar color) {
  // For an empty text the buffer still has one cell, but the width passed on is 0, so nothing is
  // written.
  TDrawBuffer b(static_cast<int>(text.size()));
  b.moveStr(0, text, mapColor(color));
  writeLine(x, y, static_cast<int>(text.size()), 1, b);
}

void TView::writeLine(int x, int y, int w, int h, const TDrawBuffer& buffer) {
  if (!screen || !(state & sfVisible)) return;
  // Clip to this view and to every owner, then to the screen.
  TRect clip = getExtent();
  // The offset is this view's position in the coordinates of the owner being looked at. For a view
  // at (5,2) in a 20x10 owner, the owner's area is (-5,-2)-(15,8) in local coordinates. After the
  // loop the offset leads from local to screen coordinates.
  TPoint offset = origin;
  for (const TView* v = owner; v; v = v->owner) {
    TRect ownerArea = v->getExtent();
    ownerArea.move(-offset.x, -offset.y);
    clip.intersect(ownerArea);
    offset = offset + v->origin;
  }
  TRect screenArea(0, 0, screen->width(), screen->height());
  screenArea.move(-offset.x, -offset.y);
  clip.intersect(screenArea);
  // Each of the h rows gets the same buffer. Overlap with sibling views is not checked here; the
  // drawing order in TGroup::draw settles it.
  for (int row = y; row < y + h; ++row) {
    for (int i = 0; i < w && i < buffer.width(); ++i) {
      TPoint p{x + i, row};
      if (!clip.contains(p)) continue;
      screen->at(p.x + offset.x, p.y + offset.y) = buffer.at(i);
    }
  }
}

// ---- TGroup

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  options |= ofSelectable;
  eventMask = 0xFFFF;
}

TGroup::~TGroup() {
  // The group owns its children. Taking each out first clears its owner, so that ~TView does not
  // come back to this list.
  while (!children.empty()) {
    TView* v = children.back();
    remove(v);
    delete v;
  }
}

void TGroup::insert(TView* view) { insertBefore(view, nullptr); }

void TGroup::insertBefore(TView* view, TView* target) {
  if (!view) return;
  if (view->owner) view->owner->remove(view);
  // The search must follow the removal above, which may have changed this same list. A null or
  // unknown target gives the end of the list, which is the front of the screen.
  auto at = std::find(children.begin(), children.end(), target);
  children.insert(at, view);
  view->owner = this;
  if (view->options & ofCenterX) view->origin.x = (size.x - view->size.x) / 2;
  if (view->options & ofCenterY) view->origin.y = (size.y - view->size.y) / 2;
  // Must come after centring, so that the design holds the final place: a 40-wide view in an
  // 80-wide group starts at column 20.
  view->rememberDesign();
  if ((view->options & ofSelectable) && (view->state & sfVisible) && !current) setCurrent(view);
  drawView();
}

// Hands the view back without deleting it. It is deselected while its owner is still set, because
// TView::setState clears the focus along with the selection only for a view with an owner. No
// other view becomes current.
void TGroup::remove(TView* view) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end()) return;
  if (current == view) {
    view->setState(sfSelected, false);
    current = nullptr;
  }
  children.erase(it);
  view->owner = nullptr;
  drawView();
}

void TGroup::destroy(TView* view) {
  remove(view);
  delete view;
}

bool TGroup::contains(const TView* view) const {
  return std::find(children.begin(), children.end(), view) != children.end();
}

void TGroup::setCurrent(TView* view) {
  if (current == view) return;
  // The old view gives up selection and focus before the new one takes them, so the two are not
  // selected at once.
  if (current) current->setState(sfSelected, false);
  current = view;
  if (view) view->setState(sfSelected, true);
}

namespace {
bool CanBeCurrent(const TView* v) {
  return (v->options & ofSelectable) && (v->state & sfVisible) && !(v->state & sfDisabled);
}
}  // namespace

TView* TGroup::firstSelectable() const {
  for (TView* v : children) {
    if (CanBeCurrent(v)) return v;
  }
  return nullptr;
}

TView* TGroup::frontSelectable() const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (CanBeCurrent(*it)) return *it;
  }
  return nullptr;
}

void TGroup::resetCurrent() { setCurrent(firstSelectable()); }

void TGroup::selectNext(bool backwards) {
  std::vector<TView*> candidates;
  for (TView* v : children) {
    if (CanBeCurrent(v)) candidates.push_back(v);
  }
  if (candidates.empty()) return;
  auto it = std::find(candidates.begin(), candidates.end(), current);
  std::size_t n = candidates.size();
  std::size_t index = it == candidates.end() ? 0 : static_cast<std::size_t>(it - candidates.begin());
  // Adding n before subtracting keeps the unsigned index from wrapping below zero: from index 0 of
  // 3, going backwards gives (0 + 3 - 1) % 3 = 2.
  index = backwards ? (index + n - 1) % n : (index + 1) % n;
  // When the current view is no candidate, start at the first one going forwards or at the last
  // one going backwards.
  if (it == candidates.end()) index = backwards ? n - 1 : 0;
  setCurrent(candidates[index]);
}

void TGroup::draw() {
  for (TView* v : children) {
    if (v->state & sfVisible) v->draw();
  }
}

void TGroup::deliver(TView* view, TEvent& event) {
  // Compares pointers only, so a view that has left the group since handleEvent copied the list
  // gets nothing. Disabled views still receive broadcasts.
  if (!view || !contains(view)) return;
  if ((view->state & sfDisabled) && (event.what & (evMouse | evKeyboard | evCommand))) return;
  if (event.what & view->eventMask) view->handleEvent(event);
}

void TGroup::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  if (event.what == evNothing) return;
  // Handlers may insert or remove views, which would invalidate iterators into children, so the
  // loops run over a copy.
  std::vector<TView*> snapshot = children;
  // Keys and commands go to the ofPreProcess views, then to the current view, then to the
  // ofPostProcess views, until one of them clears the event.
  if (event.what & (evKeyboard | evCommand)) {
    for (TView* v : snapshot) {
      if (event.what == evNothing) return;
      if (v->options & ofPreProcess) deliver(v, event);
    }
    if (event.what == evNothing) return;
    deliver(current, event);
    for (TView* v : snapshot) {
      if (event.what == evNothing) return;
      if (v->options & ofPostProcess) deliver(v, event);
    }
  } else if (event.what & evMouse) {
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      if ((*it)->containsMouse(event)) {
        deliver(*it, event);
        // Only the frontmost view under the pointer is asked; views behind it get nothing even if
        // it ignores the event.
        return;
      }
    }
  } else {
    for (TView* v : snapshot) {
      if (event.what == evNothing) return;
      deliver(v, event);
    }
  }
}

ushort TGroup::getHelpCtx() {
  ushort h = current ? current->getHelpCtx() : hcNoContext;
  if (h == hcNoContext) h = TView::getHelpCtx();
  return h;
}

bool TGroup::valid(ushort command) {
  for (TView* v : children) {
    if (!v->valid(command)) return false;
  }
  return true;
}

void TGroup::setState(ushort flag, bool enable) {
  TView::setState(flag, enable);
  if (flag & sfFocused) {
    if (current) current->setState(sfFocused, enable);
  }
}

// The inner loop runs until endModal sets endState. If valid() refuses that command, the state is
// reset and the loop goes on, so zero cannot serve as an ending command.
ushort TGroup::execute() {
  do {
    endState = 0;
    do {
      TEvent e;
      getEvent(e);
      handleEvent(e);
    } while (endState == 0);
  } while (!valid(endState));
  return endState;
}

void TGroup::endModal(ushort command) {
  if (state & sfModal) endState = command;
  else TView::endModal(command);
}

void TGroup::changeBounds(const TRect& bounds) {
  // Taken before setBounds overwrites the old size. The children are laid out after it, because
  // their calcBounds reads the owner's new size.
  TPoint delta = (bounds.b - bounds.a) - size;
  setBounds(bounds);
  for (TView* v : children) {
    TRect r;
    v->calcBounds(r, delta);
    v->changeBounds(r);
  }
  drawView();
}

// Runs a view modally and then restores the previous top and current views. A view without an
// owner is inserted just for the run and taken out again; it is not deleted, so it stays with the
// caller.
ushort TGroup::execView(TView* view) {
  if (!view) return cmCancel;
  TGroup* savedOwner = view->owner;
  TView* savedTop = theTopView;
  TView* savedCurrent = current;
  theTopView = view;
  if (!savedOwner) insert(view);
  setCurrent(view);
  view->setState(sfModal, true);
  ushort result = view->execute();
  view->setState(sfModal, false);
  if (!savedOwner) remove(view);
  // The view that was current may have left the group during the run, so it is looked up before
  // being selected again.
  if (savedCurrent && contains(savedCurrent)) setCurrent(savedCurrent);
  theTopView = savedTop;
  return result;
}

void* message(TView* receiver, ushort what, ushort command, void* infoPtr) {
  if (!receiver) return nullptr;
  TEvent e;
  e.what = what;
  e.message = {command, infoPtr};
  receiver->handleEvent(e);
  return e.what == evNothing ? e.message.infoPtr : nullptr;
}

}  // namespace tv
