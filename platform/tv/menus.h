// The menu bar with its pull-down menus, and the status line.
#pragma once

#include <string>
#include <vector>

#include "platform/tv/view.h"

namespace tv {

struct TMenuItem {
  std::string name;  // the highlighted letter between tildes; empty for a separator
  ushort command = 0;
  ushort keyCode = kbNoKey;
  ushort helpCtx = hcNoContext;
  std::string param;  // the key text shown at the right
  std::vector<TMenuItem> subMenu;

  bool isSeparator() const { return name.empty(); }
  bool isSubMenu() const { return !subMenu.empty(); }
};

TMenuItem menuItem(const std::string& name, ushort command, ushort keyCode, ushort helpCtx,
                   const std::string& param = "");
TMenuItem subMenu(const std::string& name, ushort keyCode, ushort helpCtx, std::vector<TMenuItem> items);
TMenuItem menuLine();

class TMenuBox;

class TMenuBar : public TView {
 public:
  TMenuBar(const TRect& bounds, std::vector<TMenuItem> menu);
  ~TMenuBar() override;
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  ushort getHelpCtx() override;

  // Runs the menu from the given submenu, pulled down or not; answers the chosen
  // command, or 0.
  ushort run(int first, bool pulledDown);
  const std::vector<TMenuItem>& menu() const { return menu_; }
  // While the menu runs: the highlighted submenu, and the highlighted item in it.
  int activeIndex() const { return active_; }
  bool pulledDown() const { return box_ != nullptr; }

 private:
  friend class TMenuBox;
  int titleX(int index) const;
  int titleAt(int x) const;
  void pullDown(bool down);
  int nextItem(int from, int step) const;
  const std::vector<TMenuItem>& items() const { return menu_[static_cast<std::size_t>(active_)].subMenu; }
  bool choosable(const TMenuItem& item) const { return !item.isSeparator() && commandEnabled(item.command); }
  int findHotKey(const std::vector<TMenuItem>& list, char key) const;
  int findShortcut(ushort keyCode) const;
  void runKey(ushort key, uchar typed);
  void runMouse(const TEvent& event);
  void choose(int index);
  void openTitle(int index);
  void moveTitle(int step);

  std::vector<TMenuItem> menu_;
  bool running_ = false;
  int active_ = 0;
  int item_ = 0;
  TMenuBox* box_ = nullptr;
  ushort chosen_ = 0;
  bool done_ = false;
};

// The box of a pulled-down submenu, drawn above everything while the menu runs.
class TMenuBox : public TView {
 public:
  TMenuBox(const TRect& bounds, TMenuBar& bar);
  void draw() override;
  const TPalette& getPalette() const override;
  static TRect boundsFor(const std::vector<TMenuItem>& items, int x, int y);
  int itemAt(TPoint global) const;

 private:
  TMenuBar& bar_;
};

struct TStatusItem {
  std::string text;
  ushort keyCode = kbNoKey;
  ushort command = 0;
};

struct TStatusDef {
  ushort min = 0, max = 0xFFFF;
  std::vector<TStatusItem> items;
};

class TStatusLine : public TView {
 public:
  TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs);
  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  // Chooses the definition for the help context of the view on top.
  void update();
  const std::vector<TStatusItem>& items() const;

 protected:
  // The help context whose definition is shown.
  virtual ushort statusContext();

 private:
  int itemAt(int x) const;

  std::vector<TStatusDef> defs_;
  std::size_t shown_ = 0;
  bool chosen_ = false;
};

}  // namespace tv
