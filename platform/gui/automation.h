// The automation interface that tests drive the window programs through. Everything
// here runs on the loop's thread: queries answer at once, actions are queued and take
// effect when the loop runs next (so that an action that opens a modal window does not
// stop the caller). Driver (driver.h) calls them from a test's own thread.
#pragma once

#include <string>
#include <vector>

#include <QRect>

#include "platform/gui/help.h"
#include "platform/gui/message_box.h"

namespace gui::automation {

struct ControlState {
  int id = 0;
  std::string kind;  // "static", "edit", "button", "check", "radio", "group"
  std::string text;  // UTF-8, as shown (an edit's text, a label's, a button's)
  int check = 0;     // 0, 1, 2 as the dialog numbers them
  bool enabled = true;
  bool focused = false;
  QRect geometry;    // in the dialog's client area
};

struct ModalState {
  enum class Kind { None, Dialog, MessageBox } kind = Kind::None;
  std::string caption;
  std::string templateName;  // of a dialog
  std::string text;          // of a message box
  BoxIcon icon = BoxIcon::None;
  std::vector<ControlState> controls;
  int focused = -1;          // the control id with the focus
  int depth = 0;             // modal windows open, this one included
  QRect frame;
  QSize client;

  bool IsDialog() const { return kind == Kind::Dialog; }
  bool IsMessageBox() const { return kind == Kind::MessageBox; }
  const ControlState* Control(int id) const;
  std::string Text(int id) const;  // "" for a control that is not there
};

struct MenuItemState {
  int command = 0;
  std::string text;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
};

struct PopupState {
  std::string title;
  std::vector<MenuItemState> items;
};

struct MainWindowState {
  bool exists = false;
  std::string title;
  bool visible = false;
  bool iconic = false;
  bool active = false;
  bool hasIcon = false;
  QRect frame;
  std::vector<PopupState> menu;
  bool menuOpen = false;  // a popup is open
  std::string barItem;    // the text of the bar's highlighted item; "" when none is
  int highlighted = 0;    // MainWindow::HighlightedItem: of the open menu, else of the bar
};

ModalState Modal();
MainWindowState Main();
HelpState Help();
int Beeps();

// Actions on the topmost modal window (or, with no modal window, the main window).
bool SetText(int id, const std::string& utf8);
// Types the text into an edit at its cursor, one character at a time, as a user would:
// the edit's limits hold.
bool TypeText(int id, const std::string& utf8);
bool PressButton(int id);       // a click: the program hears it
bool ClickCheck(int id);        // a click on a check box or radio button
void PressKey(int key, int modifiers = 0);
// A key pressed and held, and let go: as a user who keeps it down a while.
void HoldKey(int key, int modifiers = 0);
void ReleaseKey(int key, int modifiers = 0);
// A key pressed or let go as the window system delivers it to the visible top-level
// window with this caption: through Qt's own checks, so that a window blocked by a modal
// one does not get it (as happens when the key went down before the modal window came).
// Taken at once; false when no such window is shown.
bool WindowSystemKey(const std::string& caption, bool press, int key, int modifiers = 0);
bool AnswerMessageBox();
// Chooses that button of the box on top (Yes or No of a question); false without it.
bool AnswerMessageBoxWith(BoxButton which);
// Clicks the help viewer's button with this text ("&Back", "&Index" ...); false when the
// viewer is not open or the button is not there or grayed.
bool PressHelpButton(const std::string& text);
// Opens the popup that holds the item and highlights it; a popup of the bar's own
// identifier opens with none of its items highlighted.
bool OpenMenu(int command);
bool CloseMenu();
void RestoreIcon();             // the user opens the iconic main window
void MinimizeMain();            // the user makes the main window an icon

// Screenshots (PNG): of the topmost modal window, the main window or the help viewer.
enum class Shot { Modal, Main, Help };
bool Screenshot(Shot which, const std::string& path);

// Ends whatever the program still shows: modal windows, then main windows.
void TearDown();

}  // namespace gui::automation
