// Scroll bars, and the scroller: a pane that shows part of a larger area.
#pragma once

#include "platform/tv/view.h"

namespace tv {

inline constexpr ushort sbHorizontal = 0x0000;
inline constexpr ushort sbVertical = 0x0001;
inline constexpr ushort sbHandleKeyboard = 0x0002;

class TScrollBar : public TView {
 public:
  explicit TScrollBar(const TRect& bounds);
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  void setParams(int value, int min, int max, int pageStep, int arrowStep);
  void setValue(int value) { setParams(value, minVal, maxVal, pgStep, arStep); }
  // Width alone decides: one column wide is vertical, whatever the height.
  bool vertical() const { return size.x == 1; }

  // setParams keeps value between minVal and maxVal. Writing these fields directly skips the
  // clamping, the redraw and the broadcast.
  int value = 0, minVal = 0, maxVal = 0, pgStep = 1, arStep = 1;

 private:
  int length() const { return (vertical() ? size.y : size.x); }
  int indicatorPosition() const;
};

class TScroller : public TView {
 public:
  TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar);
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  void changeBounds(const TRect& bounds) override;
  void setLimit(int x, int y);
  void scrollTo(int x, int y);
  virtual void scrollDraw();

  // The offset last taken from the bars, and the size of the whole area, kept so that the ranges
  // can be worked out again after a resize.
  TPoint delta, limit;
  // Either bar may be null, and its direction then stays at offset 0.
  TScrollBar* hScrollBar;
  TScrollBar* vScrollBar;
};

}  // namespace tv
