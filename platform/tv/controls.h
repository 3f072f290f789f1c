// The controls of a dialog: static text, buttons, labels, input lines, check boxes
// and radio buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/tv/view.h"

namespace tv {

inline constexpr uchar bfNormal = 0x00;
// Sets amDefault, and such a button answers the cmDefault broadcast.
inline constexpr uchar bfDefault = 0x01;
inline constexpr uchar bfBroadcast = 0x04;

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, const std::string& text);
  void draw() override;
  const TPalette& getPalette() const override;
  virtual void getText(std::string& text) const { text = text_; }

 protected:
  std::string text_;
};

class TButton : public TView {
 public:
  TButton(const TRect& bounds, const std::string& title, ushort command, uchar flags);
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  // Called for a completed click, Space, the hot key and cmDefault; an override can do something
  // other than send command.
  virtual void press();

  std::string title;
  ushort command;
  uchar flags;
  bool amDefault;
};

class TLabel : public TStaticText {
 public:
  TLabel(const TRect& bounds, const std::string& text, TView* link);
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

  // May be null; otherwise it has to outlive the label, which follows the pointer whenever it
  // draws or gets an event.
  TView* link;
};

class TInputLine : public TView {
 public:
  TInputLine(const TRect& bounds, int maxLen);
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  void setState(ushort flag, bool enable) override;
  void selectAll(bool enable);
  void setText(const std::string& text);
  const std::string& text() const { return data; }

  std::string data;
  // The most characters data may hold: setText cuts longer text, and typing beyond it is ignored.
  int maxLen;
  // Index into data, from 0 to its size; at the size the cursor stands after the last character.
  int curPos = 0;
  // Index of the first character on show, drawn in column 1.
  int firstPos = 0;
  // The selection runs from selStart up to but not including selEnd; equal values mean there is
  // none.
  int selStart = 0;
  int selEnd = 0;

 private:
  void deleteSelection();
  void keepCursorVisible();
};

class TCluster : public TView {
 public:
  TCluster(const TRect& bounds, const std::vector<std::string>& strings);
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  void setState(ushort flag, bool enable) override;
  virtual bool mark(int item) = 0;
  virtual void press(int item) = 0;
  // Called when an arrow, click or hot key picks an item, before press where both happen.
  virtual void movedTo(int item);
  int itemCount() const { return static_cast<int>(strings.size()); }
  // The column and row of an item (one item per row, as many columns as it takes).
  TPoint itemPosition(int item) const;

  // The subclass gives it its meaning: a bit for each box, or the number of the chosen radio
  // button.
  ushort value = 0;
  int sel = 0;
  std::vector<std::string> strings;

 protected:
  // Draws every item as `icon` (e.g. " [ ] ") with `marker` in the box when marked.
  void drawBox(const std::string& icon, uchar marker);
  int findItem(TPoint local) const;
  int columnWidth() const;
};

class TCheckBoxes : public TCluster {
 public:
  using TCluster::TCluster;
  void draw() override;
  bool mark(int item) override;
  void press(int item) override;
};

class TRadioButtons : public TCluster {
 public:
  using TCluster::TCluster;
  void draw() override;
  bool mark(int item) override;
  void press(int item) override;
  void movedTo(int item) override;
};

}  // namespace tv
