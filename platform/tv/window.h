// Windows and dialogs: a group with a frame that has a title, a close icon and a top
// line to drag it by.
#pragma once

#include <string>

#include "platform/tv/view.h"

namespace tv {

inline constexpr uchar wfMove = 0x01;
inline constexpr uchar wfGrow = 0x02;
inline constexpr uchar wfClose = 0x04;
inline constexpr uchar wfZoom = 0x08;

enum WindowPalette { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };

class TScrollBar;

class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
};

class TWindow : public TGroup {
 public:
  TWindow(const TRect& bounds, const std::string& title, short number);
  uchar flags = wfMove | wfGrow | wfClose | wfZoom;
  std::string title;
  short number;
  int palette = wpBlueWindow;
  TFrame* frame = nullptr;

  virtual void close();
  virtual const std::string& getTitle(int maxSize) const;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  void setState(ushort flag, bool enable) override;
  void sizeLimits(TPoint& min, TPoint& max) override;
  // A window that does not grow with its owner keeps its size and stays inside it
  // (centred again when it is centred); it is never squeezed by a small screen.
  void calcBounds(TRect& bounds, TPoint delta) override;
  // A scroll bar along the right side (vertical) or the bottom (horizontal) of the
  // frame; with sbHandleKeyboard it takes the window's keys too.
  TScrollBar* standardScrollBar(ushort scrollOptions);
  // Follows the mouse while the top line is dragged.
  void dragWindow(TEvent& event);
};

class TDialog : public TWindow {
 public:
  TDialog(const TRect& bounds, const std::string& title);
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  bool valid(ushort command) override;
};

}  // namespace tv
