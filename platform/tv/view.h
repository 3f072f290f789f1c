// Views and groups: the rectangles that draw themselves into the screen, take events,
// and hold other views.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "platform/tv/event.h"
#include "platform/tv/geometry.h"
#include "platform/tv/screen.h"

namespace tv {

// A palette: entry i (from 1) is an index into the owner's palette, or, at the top,
// an attribute. An empty palette passes indices through unchanged.
using TPalette = std::string;

// Options.
inline constexpr ushort ofSelectable = 0x0001;
inline constexpr ushort ofTopSelect = 0x0002;
inline constexpr ushort ofFirstClick = 0x0004;
inline constexpr ushort ofFramed = 0x0008;
inline constexpr ushort ofPreProcess = 0x0010;
inline constexpr ushort ofPostProcess = 0x0020;
inline constexpr ushort ofCenterX = 0x0100;
inline constexpr ushort ofCenterY = 0x0200;
inline constexpr ushort ofCentered = 0x0300;
// States.
inline constexpr ushort sfVisible = 0x0001;
inline constexpr ushort sfCursorVis = 0x0002;
inline constexpr ushort sfCursorIns = 0x0004;
inline constexpr ushort sfActive = 0x0010;
inline constexpr ushort sfSelected = 0x0020;
inline constexpr ushort sfFocused = 0x0040;
inline constexpr ushort sfDragging = 0x0080;
inline constexpr ushort sfDisabled = 0x0100;
inline constexpr ushort sfModal = 0x0200;
// Grow modes: which sides follow the owner when it changes size.
inline constexpr uchar gfGrowLoX = 0x01;
inline constexpr uchar gfGrowLoY = 0x02;
inline constexpr uchar gfGrowHiX = 0x04;
inline constexpr uchar gfGrowHiY = 0x08;
inline constexpr uchar gfGrowAll = 0x0F;
inline constexpr uchar gfGrowRel = 0x10;
// Help contexts of the framework.
inline constexpr ushort hcNoContext = 0;
inline constexpr ushort hcDragging = 1;

inline constexpr uchar kErrorAttr = 0xCF;

// One row of characters and attributes to write.
class TDrawBuffer {
 public:
  explicit TDrawBuffer(int width = 256) : cells_(static_cast<std::size_t>(std::max(width, 1))) {}
  void moveChar(int indent, uchar c, uchar attr, int count);
  // Writes the text; returns the number of cells written.
  int moveStr(int indent, const std::string& text, uchar attr);
  // Writes the text, in attribute `hi` between tildes and `lo` elsewhere.
  int moveCStr(int indent, const std::string& text, uchar lo, uchar hi);
  void putChar(int indent, uchar c);
  void putAttribute(int indent, uchar attr);
  int width() const { return static_cast<int>(cells_.size()); }
  const TCell& at(int i) const { return cells_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<TCell> cells_;
};

// The length of a text without its tildes.
int cstrLen(const std::string& text);
// The character between the first pair of tildes, upper-cased (0 when none).
char hotKey(const std::string& text);

class TGroup;

class TView {
 public:
  explicit TView(const TRect& bounds);
  virtual ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  TGroup* owner = nullptr;
  TPoint origin, size, cursor;
  ushort options = 0;
  ushort state = sfVisible;
  ushort eventMask = evMouseDown | evKeyDown | evCommand;
  ushort helpCtx = hcNoContext;
  uchar growMode = 0;

  virtual void draw();
  // Asks for the view to be shown again; the whole screen is drawn before the program
  // next waits for input.
  void drawView();
  virtual void handleEvent(TEvent& event);
  virtual const TPalette& getPalette() const;
  uchar mapColor(uchar color) const;
  ushort getColor(ushort pair) const;  // two colours, low byte first
  virtual ushort getHelpCtx();
  virtual bool valid(ushort command);
  virtual void setState(ushort flag, bool enable);
  virtual ushort execute();
  virtual void endModal(ushort command);
  virtual void sizeLimits(TPoint& min, TPoint& max);
  virtual void changeBounds(const TRect& bounds);
  virtual void calcBounds(TRect& bounds, TPoint delta);

  TRect getBounds() const { return TRect(origin, origin + size); }
  // The bounds the view was given in its owner and the owner's size then: every change of
  // the owner's size lays the view out again from these by its grow mode, so that a
  // screen made small and large again gives every view back its place and size.
  void rememberDesign();
  TRect getExtent() const { return TRect(0, 0, size.x, size.y); }
  void setBounds(const TRect& bounds);
  void locate(TRect bounds);
  void moveTo(int x, int y);
  TPoint makeGlobal(TPoint p) const;
  TPoint makeLocal(TPoint p) const;
  bool mouseInView(TPoint where) const;
  bool containsMouse(const TEvent& event) const;

  void select();
  void setCursor(int x, int y) { cursor = {x, y}; }
  void showCursor() { setState(sfCursorVis, true); }
  void hideCursor() { setState(sfCursorVis, false); }

  void clearEvent(TEvent& event);
  virtual void getEvent(TEvent& event);
  virtual void putEvent(const TEvent& event);
  // Waits for a mouse event; false when the buttons were released.
  bool mouseEvent(TEvent& event, ushort mask);
  TView* TopView();
  TView* nextView() const;

  static bool commandEnabled(ushort command);
  static void enableCommand(ushort command);
  static void disableCommand(ushort command);
  static bool commandSetChanged;

  void writeChar(int x, int y, uchar c, uchar color, int count);
  void writeStr(int x, int y, const std::string& text, uchar color);
  void writeLine(int x, int y, int w, int h, const TDrawBuffer& buffer);
  void writeBuf(int x, int y, int w, int h, const TDrawBuffer& buffer) { writeLine(x, y, w, h, buffer); }

  // The screen that views draw into, and the modal view that runs.
  static TScreen* screen;
  static TView* theTopView;
  static bool needsRedraw;

 protected:
  TRect design_;
  TPoint designOwnerSize_;
  bool designed_ = false;

 private:
  static std::bitset<256> disabledCommands_;
};

class TGroup : public TView {
 public:
  explicit TGroup(const TRect& bounds);
  ~TGroup() override;

  TView* current = nullptr;
  std::vector<TView*> children;  // back to front
  ushort endState = 0;

  void insert(TView* view);
  void insertBefore(TView* view, TView* target);
  void remove(TView* view);
  // Deletes the view after taking it out of the group.
  void destroy(TView* view);
  bool contains(const TView* view) const;
  TView* first() const { return children.empty() ? nullptr : children.front(); }
  void setCurrent(TView* view);
  void selectNext(bool backwards);
  void resetCurrent();  // the first selectable visible view becomes current
  TView* firstSelectable() const;
  TView* frontSelectable() const;  // the selectable visible view nearest the front

  void draw() override;
  void handleEvent(TEvent& event) override;
  ushort getHelpCtx() override;
  bool valid(ushort command) override;
  void setState(ushort flag, bool enable) override;
  ushort execute() override;
  void endModal(ushort command) override;
  void changeBounds(const TRect& bounds) override;
  virtual ushort execView(TView* view);

 protected:
  void deliver(TView* view, TEvent& event);
};

// Sends an event to a view at once; answers the infoPtr it was left with when some
// view cleared it (that view), else nullptr.
void* message(TView* receiver, ushort what, ushort command, void* infoPtr);

}  // namespace tv
