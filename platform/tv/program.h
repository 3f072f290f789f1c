// The program: desktop, menu bar and status line on one screen, the event queue and
// the loop that runs it all.
#pragma once

#include <deque>
#include <memory>

#include "platform/tv/backend.h"
#include "platform/tv/menus.h"
#include "platform/tv/view.h"

namespace tv {

enum AppPalette { apColor = 0, apBlackWhite = 1, apMonochrome = 2 };

// The framework's three application palettes (63 entries each).
const TPalette& standardAppPalette(AppPalette which);

class TBackground : public TView {
 public:
  TBackground(const TRect& bounds, uchar pattern);
  void draw() override;
  const TPalette& getPalette() const override;
  uchar pattern;
};

class TDeskTop : public TGroup {
 public:
  explicit TDeskTop(const TRect& bounds);
  TBackground* background = nullptr;
  static constexpr uchar defaultBkgrnd = 0xB0;
};

class TProgram;

// The creators the program calls to make its three parts.
struct TProgInit {
  TStatusLine* (*createStatusLine)(TRect) = nullptr;
  TMenuBar* (*createMenuBar)(TRect) = nullptr;
  TDeskTop* (*createDeskTop)(TRect) = nullptr;
};

class TProgram : public TGroup {
 public:
  TProgram(TBackend& backend, const TProgInit& init);
  ~TProgram() override;

  static TProgram* application;
  static TStatusLine* statusLine;
  static TMenuBar* menuBar;
  static TDeskTop* deskTop;

  void getEvent(TEvent& event) override;
  void putEvent(const TEvent& event) override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  virtual void idle();
  virtual void run();
  // Draws the whole screen now and shows it.
  void redraw();
  // Fetches the next event if one is pending, without waiting.
  bool pendingEvent(TEvent& event);
  TBackend& backend() { return backend_; }
  // The palette that the screen's kind selects.
  AppPalette appPalette() const { return appPalette_; }
  // The view itself when it is valid, else nothing (and the view is destroyed).
  TView* validView(TView* view);
  // Follows a change of the screen's size.
  void screenResized();

  static TStatusLine* initStatusLine(TRect r);
  static TMenuBar* initMenuBar(TRect r);
  static TDeskTop* initDeskTop(TRect r);

 private:
  void updateCursor();

  TBackend& backend_;
  TScreen screen_;
  std::deque<TEvent> pending_;
  AppPalette appPalette_;
};

class TApplication : public TProgram {
 public:
  TApplication(TBackend& backend, const TProgInit& init) : TProgram(backend, init) {}
  // Hands the terminal back (Shell to DOS) and takes it again.
  virtual void suspend();
  virtual void resume();
};

}  // namespace tv
