/*
 * Builds windows and dialogs on top of TGroup. A window's first child is its frame, which draws
 * the border and turns clicks on the top row into a cmClose command or a drag. Windows and dialogs
 * let their children handle an event first and act only on what is left. A dialog adds Esc, Enter
 * and the commands that end a modal run.
 */
#include "platform/tv/window.h"

#include "platform/tv/controls.h"
#include "platform/tv/scroll.h"

namespace tv {
namespace {

// Box characters: passive (single) and active (double) lines.
struct FrameChars {
  uchar topLeft, top, topRight, side, bottomLeft, bottomRight;
};
constexpr FrameChars kPassive{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
constexpr FrameChars kActive{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};

}  // namespace

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
  // Both far sides follow the window, so the frame keeps covering it at any size.
  growMode = gfGrowHiX | gfGrowHiY;
  eventMask |= evBroadcast;
}

const TPalette& TFrame::getPalette() const {
  static const TPalette palette("\x01\x01\x02\x02\x03", 5);
  return palette;
}

void TFrame::draw() {
  // The cast is unchecked: a frame may only be inserted into a TWindow.
  auto* window = static_cast<TWindow*>(owner);
  bool active = window && (window->state & sfSelected);
  bool dragging = window && (window->state & sfDragging);
  // While being dragged, an active window changes to single lines but keeps its active colours.
  const FrameChars& c = active && !dragging ? kActive : kPassive;
  uchar frameColor = static_cast<uchar>(getColor(active ? 0x0003 : 0x0001) & 0xFF);
  uchar titleColor = static_cast<uchar>(getColor(active ? 0x0004 : 0x0002) & 0xFF);
  uchar iconColor = static_cast<uchar>(getColor(0x0005) & 0xFF);
  int w = size.x;

  TDrawBuffer top(w);
  top.moveChar(0, c.top, frameColor, w);
  top.putChar(0, c.topLeft);
  top.putChar(w - 1, c.topRight);
  if (window) {
    const std::string& title = window->getTitle(w - 10);
    if (!title.empty() && w > 10) {
      std::string shown = title.substr(0, static_cast<std::size_t>(w - 10));
      // With w = 40 and a title of 8 characters, l is 16, so the padded text fills columns 15 to
      // 24.
      int l = (w - static_cast<int>(shown.size())) / 2;
      top.moveStr(l - 1, " " + shown + " ", titleColor);
    }
    // Drawn after the title because a title of full length puts its leading space on column 4,
    // where the bracket belongs. handleEvent tests the same columns, 2 to 4, so both must change
    // together.
    if (active && (window->flags & wfClose)) {
      top.moveStr(2, "[", frameColor);
      top.moveChar(3, 0xFE, iconColor, 1);
      top.moveStr(4, "]", frameColor);
    }
  }
  writeLine(0, 0, w, 1, top);

  TDrawBuffer middle(w);
  middle.moveChar(0, ' ', frameColor, w);
  middle.putChar(0, c.side);
  middle.putChar(w - 1, c.side);
  writeLine(0, 1, w, size.y - 2, middle);

  TDrawBuffer bottom(w);
  bottom.moveChar(0, c.top, frameColor, w);
  bottom.putChar(0, c.bottomLeft);
  bottom.putChar(w - 1, c.bottomRight);
  writeLine(0, size.y - 1, w, 1, bottom);
}

void TFrame::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  auto* window = static_cast<TWindow*>(owner);
  if (event.what != evMouseDown || !window) return;
  TPoint local = makeLocal(event.mouse.where);
  if (local.y != 0) return;
  if ((window->flags & wfClose) && (window->state & sfSelected) && local.x >= 2 && local.x <= 4) {
    TEvent up;
    // Follows the mouse until the button is released. The window closes only if that happens on
    // the icon, so a press can be taken back by moving away.
    while (mouseEvent(up, evMouseMove)) {
    }
    if (mouseInView(up.mouse.where) && makeLocal(up.mouse.where).x >= 2 && makeLocal(up.mouse.where).x <= 4) {
      // Sent as a command because close() deletes the window, and with it this frame, whose
      // handler is still running. The pointer limits the command to this window.
      putEvent(TEvent::command(cmClose, window));
    }
    clearEvent(event);
  } else if (window->flags & wfMove) {
    window->dragWindow(event);
    clearEvent(event);
  }
}

TWindow::TWindow(const TRect& bounds, const std::string& aTitle, short aNumber)
    : TGroup(bounds), title(aTitle), number(aNumber) {
  state |= sfVisible;
  options |= ofSelectable | ofTopSelect;
  // With gfGrowRel set, calcBounds does not move the sides, so the window keeps its place when the
  // owner is resized and only its size is limited.
  growMode = gfGrowAll | gfGrowRel;
  frame = new TFrame(getExtent());
  // Inserted first, the frame lies behind all later children: they draw over it and get the clicks
  // on the cells they cover.
  insert(frame);
}

// Any child can refuse through valid(). Otherwise the window is gone on return, so a caller must
// not touch it afterwards. Removing it before the delete lets its own setState overrides still
// run.
void TWindow::close() {
  if (valid(cmClose)) {
    if (owner) owner->remove(this);
    delete this;
  }
}

const std::string& TWindow::getTitle(int) const { return title; }

const TPalette& TWindow::getPalette() const {
  static const TPalette palettes[3] = {
      TPalette("\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 8),
      TPalette("\x10\x11\x12\x13\x14\x15\x16\x17", 8),
      TPalette("\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 8),
  };
  // The palette number must be 0, 1 or 2; it is not checked here.
  return palettes[palette];
}

void TWindow::handleEvent(TEvent& event) {
  TGroup::handleEvent(event);
  if (event.what == evCommand && event.message.command == cmClose) {
    if ((flags & wfClose) && (!event.message.infoPtr || event.message.infoPtr == this)) {
      // Cleared before close(), since the window may not exist afterwards. A modal window is
      // cancelled instead, because execView still uses it once its loop ends.
      clearEvent(event);
      if (state & sfModal) {
        putEvent(TEvent::command(cmCancel, this));
      } else {
        close();
      }
    }
  } else if (event.what == evKeyDown) {
    if (event.keyDown.keyCode == kbTab) {
      selectNext(false);
      clearEvent(event);
    } else if (event.keyDown.keyCode == kbShiftTab) {
      selectNext(true);
      clearEvent(event);
    }
  }
}

void TWindow::setState(ushort flag, bool enable) {
  TGroup::setState(flag, enable);
  // The nested call carries only sfActive, so it does not get here a second time.
  if (flag & sfSelected) setState(sfActive, enable);
}

void TWindow::sizeLimits(TPoint& min, TPoint& max) {
  TView::sizeLimits(min, max);
  min = {16, 6};
}

void TWindow::calcBounds(TRect& bounds, TPoint delta) {
  TGroup::calcBounds(bounds, delta);
  // Windows with a far side that grows, or with gfGrowRel, are done. The rest keep their design
  // size even in a smaller owner, where the base class would have cut it.
  if (!owner || (growMode & (gfGrowHiX | gfGrowHiY | gfGrowRel))) return;
  const TPoint keep = designed_ ? design_.b - design_.a : size;
  const TPoint room = owner->size;
  int x = bounds.a.x, y = bounds.a.y;
  if (options & ofCenterX) x = (room.x - keep.x) / 2;
  if (options & ofCenterY) y = (room.y - keep.y) / 2;
  // A 40-wide centred window gets x = 10 in a 60-wide owner. In a 30-wide one it gets -5, which is
  // raised to 0 so that the left edge stays in view.
  x = std::clamp(x, 0, std::max(0, room.x - keep.x));
  y = std::clamp(y, 0, std::max(0, room.y - keep.y));
  bounds = TRect(x, y, x + keep.x, y + keep.y);
}

TScrollBar* TWindow::standardScrollBar(ushort scrollOptions) {
  TRect r = getExtent();
  // The bars lie on the border and leave the corners free: in an 80x25 window the vertical one
  // takes column 79, rows 1 to 23. The window owns the bar once it is inserted.
  if (scrollOptions & sbVertical) r = TRect(r.b.x - 1, r.a.y + 1, r.b.x, r.b.y - 1);
  else r = TRect(r.a.x + 2, r.b.y - 1, r.b.x - 2, r.b.y);
  auto* bar = new TScrollBar(r);
  insert(bar);
  // Lets the bar see keys that the current view has not cleared.
  if (scrollOptions & sbHandleKeyboard) bar->options |= ofPostProcess;
  return bar;
}

void TWindow::dragWindow(TEvent& event) {
  // The distance from the window's origin to the pointer stays fixed during the drag: grabbed at
  // (15,5) with origin (10,5), a move to (25,8) puts the origin at (20,8).
  TPoint grab = event.mouse.where - origin;
  setState(sfDragging, true);
  TEvent e;
  while (mouseEvent(e, evMouseMove | evMouseAuto)) {
    TPoint to = e.mouse.where - grab;
    if (owner) {
      // At least one column stays inside the owner, and the top row stays within its height, so
      // the window can be grabbed again.
      to.x = std::clamp(to.x, -size.x + 1, owner->size.x - 1);
      to.y = std::clamp(to.y, 0, std::max(0, owner->size.y - 1));
    }
    moveTo(to.x, to.y);
  }
  setState(sfDragging, false);
}

TDialog::TDialog(const TRect& bounds, const std::string& aTitle) : TWindow(bounds, aTitle, 0) {
  // No growing sides, so TWindow::calcBounds keeps the dialog's size and centres it again where
  // its options ask for that.
  growMode = 0;
  flags = wfMove | wfClose;
}

const TPalette& TDialog::getPalette() const {
  static const TPalette palette = [] {
    TPalette p;
    for (int i = 0x20; i <= 0x3F; ++i) p.push_back(static_cast<char>(i));
    return p;
  }();
  return palette;
}

void TDialog::handleEvent(TEvent& event) {
  TWindow::handleEvent(event);
  if (event.what == evKeyDown) {
    if (event.keyDown.keyCode == kbEsc) {
      clearEvent(event);
      putEvent(TEvent::command(cmCancel));
    } else if (event.keyDown.keyCode == kbEnter) {
      clearEvent(event);
      // The cast gives null for a missing current view as well as for one that is no button; the
      // broadcast then goes to the dialog's views.
      if (auto* button = dynamic_cast<TButton*>(current)) button->press();
      else message(this, evBroadcast, cmDefault, nullptr);
    }
  } else if (event.what == evCommand) {
    switch (event.message.command) {
      case cmOK:
      case cmCancel:
      case cmYes:
      case cmNo:
        // Outside a modal run the command stays uncleared, so that others can still handle it.
        if (state & sfModal) {
          endModal(event.message.command);
          clearEvent(event);
        }
        break;
      default: break;
    }
  }
}

// Cancelling does not ask the children, so a view that refuses other commands cannot keep the
// dialog open.
bool TDialog::valid(ushort command) { return command == cmCancel || TGroup::valid(command); }

}  // namespace tv
