/*
 * Finds the program's windows among Qt's live widgets, copies what they show into plain structs
 * and acts on them. Queries and most actions start from the topmost modal window or the first main
 * window not yet destroyed, looked up anew in each call. Button clicks, box answers and the icon's
 * restoring go through Post, and PressKey, HoldKey and ReleaseKey through Qt's event queue, so the
 * loop must run before a query can show their effect. Setting text, menus, minimizing, screenshots
 * and TearDown act during the call itself.
 */
#include "platform/gui/automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include "platform/gui/charset.h"
#include "platform/gui/dialog.h"
#include "platform/gui/engine.h"
#include "platform/gui/main_window.h"

// Qt's own entry for key events that come from the window system (the one its test
// library uses); exported by Qt GUI.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autoRepeat = false, ushort count = 1);

namespace gui::automation {
namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// A box that came unasked runs as a modal one does without being modal.
bool IsUnaskedBox(QWidget* widget) {
  auto* box = dynamic_cast<MessageBox*>(widget);
  return box && box->isVisible() && !box->isModal();
}

// The topmost modal window, or a box that came unasked.
QWidget* TopModal() {
  // While a modal window and an unasked box are both open, the modal one is taken; the box comes
  // into reach once no modal window is left.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (IsUnaskedBox(widget)) return widget;
  }
  return nullptr;
}

MainWindow* FirstMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* main = dynamic_cast<MainWindow*>(widget);
    // A main window may still be among Qt's top-level widgets after the program destroyed it; it
    // must not be taken for a live one.
    if (main && !main->IsDestroyed()) return main;
  }
  return nullptr;
}

// A dialog with a message box over it gives 2. Hidden modal windows do not count, and an unasked
// box counts once, since it is not modal.
int Depth() {
  int depth = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if ((widget->isVisible() && widget->isModal()) || IsUnaskedBox(widget)) ++depth;
  }
  return depth;
}

// The id must be one of the dialog's own, as ControlIds lists them: Control gives null for others,
// and the widget is used here unchecked.
ControlState StateOf(const Dialog& dialog, int id) {
  ControlState state;
  QWidget* widget = dialog.Control(id);
  state.id = id;
  state.enabled = widget->isEnabled();
  // The dialog's own note of its focus, which holds even while its window is not the active one.
  state.focused = dialog.focusWidget() == widget;
  state.geometry = dialog.ControlPlace(id);
  state.check = dialog.Check(id);
  if (auto* edit = dynamic_cast<QLineEdit*>(widget)) {
    state.kind = "edit";
    state.text = Utf8(edit->text());
  } else if (auto* label = dynamic_cast<QLabel*>(widget)) {
    state.kind = "static";
    state.text = Utf8(label->text());
  } else if (auto* group = dynamic_cast<QGroupBox*>(widget)) {
    state.kind = "group";
    state.text = Utf8(group->title());
  } else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
    // Check boxes and radio buttons are QAbstractButtons too, so they are told apart first and the
    // rest count as push buttons.
    state.kind = dynamic_cast<QCheckBox*>(widget) ? "check" : dynamic_cast<QRadioButton*>(widget) ? "radio" : "button";
    state.text = Utf8(button->text());
  }
  return state;
}

// Null also when a message box is on top, since that is no Dialog; boxes are answered through
// AnswerMessageBox instead.
QAbstractButton* ButtonOf(int id) {
  auto* dialog = dynamic_cast<Dialog*>(TopModal());
  return dialog ? dynamic_cast<QAbstractButton*>(dialog->Control(id)) : nullptr;
}

// Keys go where a user's would: to the modal window's focused control first, then to an open
// popup, then to the main window's focus. A window without a focused child gets the key itself.
QWidget* KeyTarget() {
  if (QWidget* modal = TopModal()) return modal->focusWidget() ? modal->focusWidget() : modal;
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  MainWindow* main = FirstMainWindow();
  if (!main) return nullptr;
  return main->focusWidget() ? main->focusWidget() : main;
}

Qt::KeyboardModifiers QtModifiers(int modifiers) {
  Qt::KeyboardModifiers result;
  if (modifiers & kShift) result |= Qt::ShiftModifier;
  if (modifiers & kControl) result |= Qt::ControlModifier;
  if (modifiers & kAlt) result |= Qt::AltModifier;
  return result;
}

// A bar entry without a menu gives a popup with no items, so positions here match those of the
// bar.
std::vector<PopupState> MenuOf(MainWindow& main) {
  std::vector<PopupState> popups;
  for (QAction* top : main.menuBar()->actions()) {
    PopupState popup;
    popup.title = Utf8(top->text());
    if (QMenu* menu = top->menu()) {
      for (QAction* action : menu->actions()) {
        MenuItemState item;
        item.separator = action->isSeparator();
        // An action without this property, which gives an invalid QVariant, reads as command 0.
        item.command = action->property("gui_command").toInt();
        item.text = Utf8(action->text());
        item.enabled = action->isEnabled();
        item.checked = action->isChecked();
        popup.items.push_back(item);
      }
    }
    popups.push_back(std::move(popup));
  }
  return popups;
}

}  // namespace

// The pointer leads into this state's own vector, so keep the ModalState alive while using it; one
// taken from a temporary Modal() dangles.
const ControlState* ModalState::Control(int id) const {
  for (const ControlState& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

std::string ModalState::Text(int id) const {
  const ControlState* control = Control(id);
  return control ? control->text : std::string();
}

// Kind::None with a depth of 0 means nothing is open. A modal window of some other class also
// leaves the kind None, but fills in the caption, depth and sizes.
ModalState Modal() {
  ModalState state;
  QWidget* modal = TopModal();
  if (!modal) return state;
  state.caption = Utf8(modal->windowTitle());
  state.depth = Depth();
  state.frame = modal->frameGeometry();
  state.client = modal->size();
  if (auto* box = dynamic_cast<MessageBox*>(modal)) {
    state.kind = ModalState::Kind::MessageBox;
    state.text = Utf8(box->Text());
    state.icon = box->Icon();
  } else if (auto* dialog = dynamic_cast<Dialog*>(modal)) {
    state.kind = ModalState::Kind::Dialog;
    state.templateName = dialog->TemplateName();
    for (int id : dialog->ControlIds()) state.controls.push_back(StateOf(*dialog, id));
    state.focused = dialog->FocusedControl();
  }
  return state;
}

MainWindowState Main() {
  MainWindowState state;
  MainWindow* main = FirstMainWindow();
  if (!main) return state;
  state.exists = true;
  state.title = Utf8(main->windowTitle());
  state.visible = main->isVisible();
  state.iconic = main->IsIconic();
  state.active = main->isActiveWindow();
  state.hasIcon = !main->windowIcon().isNull();
  state.frame = main->frameGeometry();
  state.menu = MenuOf(*main);
  state.menuOpen = dynamic_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
  state.highlighted = main->HighlightedItem();
  if (QAction* bar = main->menuBar()->activeAction()) state.barItem = Utf8(bar->text());
  return state;
}

HelpState Help() { return CurrentHelp(); }

int Beeps() { return BeepCount(); }

// Replaces the whole text at once, where TypeText adds to it at the cursor.
bool SetText(int id, const std::string& utf8) {
  auto* dialog = dynamic_cast<Dialog*>(TopModal());
  auto* edit = dialog ? dynamic_cast<QLineEdit*>(dialog->Control(id)) : nullptr;
  if (!edit) return false;
  edit->setText(QString::fromStdString(utf8));
  return true;
}

// True means only that the edit was found. Each insert is judged alone, so with a limit of 3
// "abcde" typed into an empty edit leaves "abc"; read the text back to see what was taken.
bool TypeText(int id, const std::string& utf8) {
  auto* dialog = dynamic_cast<Dialog*>(TopModal());
  auto* edit = dialog ? dynamic_cast<QLineEdit*>(dialog->Control(id)) : nullptr;
  if (!edit) return false;
  for (QChar c : QString::fromStdString(utf8)) edit->insert(QString(c));
  return true;
}

bool PressButton(int id) {
  QAbstractButton* button = ButtonOf(id);
  if (!button || !button->isEnabled()) return false;
  // The click may open a modal window and run its loop, so it must not run inside this call. The
  // QPointer turns null if the button is deleted before its turn comes.
  Post([button = QPointer<QAbstractButton>(button)] {
    if (button) button->click();
  });
  return true;
}

// A click steps the box on rather than setting it: two clicks on an unchecked three-state box
// leave it grayed.
bool ClickCheck(int id) { return PressButton(id); }

namespace {

// The target is chosen now, not on delivery, and without one the key is dropped. Qt's queue owns
// the event and deletes it.
void PostKey(QEvent::Type type, int key, int modifiers) {
  if (QWidget* target = KeyTarget()) {
    QCoreApplication::postEvent(target, new QKeyEvent(type, key, QtModifiers(modifiers)));
  }
}

}  // namespace

// Both events are queued before either is delivered, so the release goes to the same widget even
// when the press moves the focus or opens a window.
void PressKey(int key, int modifiers) {
  HoldKey(key, modifiers);
  ReleaseKey(key, modifiers);
}

bool WindowSystemKey(const std::string& caption, bool press, int key, int modifiers) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The caption must match exactly, and a widget without a native window handle has nothing for
    // Qt's entry to deliver to.
    if (!widget->isVisible() || Utf8(widget->windowTitle()) != caption || !widget->windowHandle()) continue;
    qt_handleKeyEvent(widget->windowHandle(), press ? QEvent::KeyPress : QEvent::KeyRelease, key,
                      QtModifiers(modifiers));
    return true;
  }
  return false;
}

void HoldKey(int key, int modifiers) { PostKey(QEvent::KeyPress, key, modifiers); }
void ReleaseKey(int key, int modifiers) { PostKey(QEvent::KeyRelease, key, modifiers); }

bool AnswerMessageBox() {
  auto* box = dynamic_cast<MessageBox*>(TopModal());
  if (!box) return false;
  Post([box = QPointer<MessageBox>(box)] {
    if (box) box->Answer();
  });
  return true;
}

// True means that a box was on top and the answer is queued, not that it has been given.
bool AnswerMessageBoxWith(BoxButton which) {
  auto* box = dynamic_cast<MessageBox*>(TopModal());
  if (!box) return false;
  Post([box = QPointer<MessageBox>(box), which] {
    if (box) box->Answer(which);
  });
  return true;
}

bool PressHelpButton(const std::string& text) {
  QWidget* viewer = HelpWindow();
  if (!viewer) return false;
  for (QPushButton* button : viewer->findChildren<QPushButton*>()) {
    // The text is compared with its mnemonic mark, so "&Back" matches and "Back" does not.
    if (Utf8(button->text()) != text || !button->isEnabled()) continue;
    Post([button = QPointer<QPushButton>(button)] {
      if (button) button->click();
    });
    return true;
  }
  return false;
}

bool OpenMenu(int command) {
  MainWindow* main = FirstMainWindow();
  if (!main) return false;
  QMenu* popup = main->PopupOf(command);
  QAction* item = main->ActionOf(command);
  // a popup of the bar itself: opened with none of its items highlighted
  bool wholePopup = !popup && item && item->menu();
  if (wholePopup) popup = item->menu();
  if (!popup) return false;
  main->activateWindow();
  main->menuBar()->setActiveAction(popup->menuAction());
  // Opened at the bar's lower left corner, unless it is showing already.
  if (!popup->isVisible()) popup->popup(main->mapToGlobal(QPoint(0, main->menuBar()->height())));
  // Comes last, once the popup shows; null clears the highlight.
  popup->setActiveAction(wholePopup ? nullptr : item);
  return true;
}

bool CloseMenu() {
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return false;
  popup->close();
  return true;
}

void RestoreIcon() {
  // The main window is looked up when the action runs, so one destroyed in the meantime is passed
  // over.
  Post([] {
    if (MainWindow* main = FirstMainWindow()) main->UserRestore();
  });
}

void MinimizeMain() {
  if (MainWindow* main = FirstMainWindow()) main->showMinimized();
}

bool Screenshot(Shot which, const std::string& path) {
  QWidget* widget = nullptr;
  switch (which) {
    case Shot::Modal: widget = TopModal(); break;
    case Shot::Main: widget = FirstMainWindow(); break;
    case Shot::Help: widget = HelpWindow(); break;
  }
  if (!widget) return false;
  // Draws the widget itself, without the window manager's frame. The result is false also when the
  // file cannot be written.
  return widget->grab().save(QString::fromLocal8Bit(path.c_str()), "PNG");
}

// Takes one layer a call, because a modal window's own loop must return before what lies under it
// can go. With a box over a dialog, the first call answers the box, the second ends the dialog and
// the third closes the help and the main window; the loop has to run between them.
void TearDown() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  if (QWidget* modal = TopModal()) {
    if (auto* box = dynamic_cast<MessageBox*>(modal)) {
      box->Answer();
    } else if (auto* dialog = dynamic_cast<Dialog*>(modal)) {
      // End skips the sink's CancelRequested, which closing the dialog would go through, so the
      // program gets no say in it.
      dialog->End(0);
    } else {
      modal->close();
    }
    return;
  }
  QuitHelp();
  if (MainWindow* main = FirstMainWindow()) main->Destroy();
}

}  // namespace gui::automation
