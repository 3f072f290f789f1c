// A program's main window: a title, a menu bar with popups, an accelerator table, an
// icon, an empty client area, and an iconic state that the program may keep.
#pragma once

#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "platform/gui/sink.h"

class QMenu;
class QAction;
class QTimer;
class QSystemTrayIcon;

namespace gui {

struct MenuItem {
  std::string text;             // '&' marks the mnemonic; a tab comes before the key text
  int command = 0;              // of a popup too: its own identifier (0: none)
  std::vector<MenuItem> popup;  // a popup when not empty
  bool separator = false;
  bool grayed = false;
  bool checked = false;
};

struct Accelerator {
  int key;        // Qt key code
  int modifiers;  // kShift, kControl, kAlt; must match exactly
  int command;
};

enum class ShowState { Hidden, Normal, Minimized, MinimizedNoActivate, Maximized, Restore };

class MainWindow : public QMainWindow, public SinkHolder {
 public:
  explicit MainWindow(EventSink* sink);

  void SetTitle(const std::string& title);
  std::string Title() const;
  void SetMenu(const std::vector<MenuItem>& bar);
  void SetAccelerators(std::vector<Accelerator> table) { accelerators_ = std::move(table); }
  bool SetIcon(const std::string& imagePath);
  // Outer position and size, frame included.
  void SetFrameGeometry(int x, int y, int width, int height);
  // A place of the engine's choosing, for a window that asks for none: a window manager
  // given no position may have the user place the window by hand, holding the display.
  void PlaceByDefault();

  // A window's first show before the program's loop runs is carried out when the loop
  // runs, or when a modal window opens on it: a window made an icon before then is never
  // shown as a blank window first.
  void Show(ShowState state);
  // Carries out a first show that waits (see Show).
  void ShowWaiting();
  bool IsIconic() const;
  // Whether the program made the window an icon and it has not been opened since: Qt's own
  // state may say otherwise while a window manager is still making it one.
  bool SitsAsIcon() const { return iconWanted_ || IsIconic(); }
  void Activate();
  // The user opens the icon: the sink may refuse.
  void UserRestore();
  // A window that the window manager opened from its icon while the sink is asked whether
  // it may open goes back to being an icon at once (see changeEvent).
  void KeepIconWhileAsked();
  // Ends the window for good: hidden, then the sink hears Destroyed.
  void Destroy();
  bool IsDestroyed() const { return destroyed_; }

  // A key given to the window as if typed: to its open menu, else its focused control.
  void SendKey(int key, int modifiers = 0);
  // Accelerators, F10 (the menu bar) and Alt+F4; true when the key was used.
  bool TranslateKey(int key, int modifiers);

  // The identifier of the highlighted item: of the innermost open popup (its own
  // identifier when none of its items is highlighted), else of the bar's highlighted item;
  // 0 when nothing is highlighted or the item has no identifier.
  int HighlightedItem() const;
  // Ends the open menu: its popups close and the bar is no longer highlighted.
  void CloseMenu();

  // The item with this identifier (a popup's: the popup's item in its parent menu).
  QAction* ActionOf(int command) const;
  // The popup that holds the item.
  QMenu* PopupOf(int command) const;
  QWidget* Client() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool WaitForTheLoop();
  void FitFrame();
  void BecomeIcon();
  void AskForIcon();
  void WatchIcon();
  void LeaveIcon();
  void ShowIconView();
  static bool NoIconsHere();
  void ShowStandIn();
  void ToggleBarHighlight();
  void AddItems(QMenu* menu, const std::vector<MenuItem>& items);
  QAction* AddCommand(QMenu* menu, const MenuItem& item);

  std::vector<Accelerator> accelerators_;
  QRect frameWanted_;
  bool frameFixed_ = false;
  bool destroyed_ = false;
  bool programRestore_ = false;
  bool showWaiting_ = false;
  bool iconActivates_ = true;
  bool openAsked_ = false;           // the sink is deciding on an open by the window manager
  bool keptIconWhileAsked_ = false;  // and the window went back to being an icon meanwhile
  bool iconWanted_ = false;  // the program made it an icon
  bool iconShown_ = false;   // and the window manager has shown it as one
  int iconWatchTurns_ = 0;
  QTimer* iconWatch_ = nullptr;
  QPointer<QWidget> iconView_;  // the icon drawn by the window itself, without a window manager
  QSystemTrayIcon* trayEntry_ = nullptr;  // the icon in the desktop's tray, where no icons are shown
};

// A modal window is about to open on owner: the owner's first show, if it waits, is carried
// out first, so that the modal window comes up over it.
void ShowWaitingOwner(QWidget* owner);

}  // namespace gui
