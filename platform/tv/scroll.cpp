/*
 * A scroll bar keeps a value within a range and tells its owner when it changes; a scroller
 * listens for its own bars and redraws at the new offset. Mouse, keys and calls from the scroller
 * all change the value through setParams, which clamps, draws and broadcasts. The broadcast
 * travels through the bar's owner, so the scroller must be reachable from there.
 */
#include "platform/tv/scroll.h"

#include <algorithm>

namespace tv {

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
  // A vertical bar keeps to its owner's right edge and a horizontal one to the bottom edge, each
  // stretching along its length.
  growMode = vertical() ? (gfGrowLoX | gfGrowHiX | gfGrowHiY) : (gfGrowLoY | gfGrowHiX | gfGrowHiY);
}

const TPalette& TScrollBar::getPalette() const {
  static const TPalette palette("\x04\x05\x05", 3);
  return palette;
}

int TScrollBar::indicatorPosition() const {
  int span = length() - 3;  // between the two arrows
  if (span <= 0 || maxVal <= minVal) return 1;
  // With length 10, range 0 to 100 and value 50, the span is 7 and the result 1 + 350 / 100 = 4.
  // The maximum gives 8, the last cell before the arrow.
  return 1 + static_cast<int>(static_cast<long>(value - minVal) * span / (maxVal - minVal));
}

void TScrollBar::draw() {
  uchar page = static_cast<uchar>(getColor(1) & 0xFF);
  uchar arrows = static_cast<uchar>(getColor(2) & 0xFF);
  int n = length();
  TDrawBuffer b(n);
  b.moveChar(0, 0xB1, page, n);
  b.moveChar(0, vertical() ? 0x1E : 0x11, arrows, 1);
  b.moveChar(n - 1, vertical() ? 0x1F : 0x10, arrows, 1);
  if (maxVal > minVal) b.moveChar(indicatorPosition(), 0xFE, arrows, 1);
  if (vertical()) {
    // A draw buffer holds a row, so a column is written one cell at a time.
    for (int y = 0; y < n; ++y) {
      TDrawBuffer cell(1);
      cell.moveChar(0, b.at(y).ch, b.at(y).attr, 1);
      writeLine(0, y, 1, 1, cell);
    }
  } else {
    writeLine(0, 0, n, 1, b);
  }
}

void TScrollBar::setParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep) {
  // An empty or reversed range shrinks to the minimum alone, since std::clamp needs its bounds in
  // order.
  aMax = std::max(aMax, aMin);
  aValue = std::clamp(aValue, aMin, aMax);
  bool changed = aValue != value;
  value = aValue;
  minVal = aMin;
  maxVal = aMax;
  pgStep = aPgStep;
  arStep = aArStep;
  drawView();
  // Sent last, so that receivers read the new fields. A change of range or steps alone is not
  // announced.
  if (changed) message(owner, evBroadcast, cmScrollBarChanged, this);
}

void TScrollBar::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  if (event.what == evMouseDown) {
    message(owner, evBroadcast, cmScrollBarClicked, this);
    TPoint local = makeLocal(event.mouse.where);
    int at = vertical() ? local.y : local.x;
    int step;
    if (at == 0) step = -arStep;
    else if (at == length() - 1) step = arStep;
    else step = at < indicatorPosition() ? -pgStep : pgStep;
    setValue(value + step);
    // The step is fixed by where the button went down and repeats with each evMouseAuto until
    // release.
    TEvent e;
    while (mouseEvent(e, evMouseMove | evMouseAuto)) {
      if (e.what == evMouseAuto) setValue(value + step);
    }
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown || !(state & sfVisible)) return;
  int target = value;
  ushort key = event.keyDown.keyCode;
  if (vertical()) {
    switch (key) {
      case kbUp: target -= arStep; break;
      case kbDown: target += arStep; break;
      case kbPgUp: target -= pgStep; break;
      case kbPgDn: target += pgStep; break;
      case kbCtrlPgUp: target = minVal; break;
      case kbCtrlPgDn: target = maxVal; break;
      // Other keys stay uncleared, so a bar of the other direction can still take them.
      default: return;
    }
  } else {
    switch (key) {
      case kbLeft: target -= arStep; break;
      case kbRight: target += arStep; break;
      case kbCtrlLeft: target -= pgStep; break;
      case kbCtrlRight: target += pgStep; break;
      case kbHome: target = minVal; break;
      case kbEnd: target = maxVal; break;
      default: return;
    }
  }
  // The target may lie past either end; setValue clamps it.
  setValue(target);
  clearEvent(event);
}

TScroller::TScroller(const TRect& bounds, TScrollBar* h, TScrollBar* v)
    : TView(bounds), hScrollBar(h), vScrollBar(v) {
  options |= ofSelectable;
  // Without this bit the bars' broadcasts would not reach handleEvent.
  eventMask |= evBroadcast;
}

const TPalette& TScroller::getPalette() const {
  static const TPalette palette("\x06\x07", 2);
  return palette;
}

void TScroller::handleEvent(TEvent& event) {
  TView::handleEvent(event);
  if (event.what == evBroadcast && event.message.command == cmScrollBarChanged &&
      (event.message.infoPtr == hScrollBar || event.message.infoPtr == vScrollBar)) {
    scrollDraw();
  }
}

void TScroller::scrollDraw() {
  TPoint d{hScrollBar ? hScrollBar->value : 0, vScrollBar ? vScrollBar->value : 0};
  // Draws only when the offset moved, so calling this again after a broadcast has done the work
  // costs nothing.
  if (d != delta) {
    delta = d;
    drawView();
  }
}

void TScroller::setLimit(int x, int y) {
  limit = {x, y};
  // An area 200 wide in a pane of 80 scrolls from 0 to 120, and a page of 79 keeps one column in
  // sight. An area smaller than the pane gives a negative maximum, which setParams raises to 0.
  if (hScrollBar) hScrollBar->setParams(hScrollBar->value, 0, x - size.x, size.x - 1, 1);
  if (vScrollBar) vScrollBar->setParams(vScrollBar->value, 0, y - size.y, size.y - 1, 1);
  scrollDraw();
}

void TScroller::scrollTo(int x, int y) {
  if (hScrollBar) hScrollBar->setValue(x);
  if (vScrollBar) vScrollBar->setValue(y);
  scrollDraw();
}

void TScroller::changeBounds(const TRect& bounds) {
  setBounds(bounds);
  // Needs the new size, so it follows setBounds. The offset may stay the same, hence the drawView
  // after it.
  setLimit(limit.x, limit.y);
  drawView();
}

}  // namespace tv
