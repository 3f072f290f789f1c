#include "platform/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include "platform/dos/system_text.h"
#include "platform/gui/charset.h"
#include "platform/gui/engine.h"
#include "platform/gui/window_system.h"

namespace gui {
namespace {

constexpr char kCommandProperty[] = "gui_command";

// The client area draws nothing of its own; the sink hears each paint.
class ClientArea : public QWidget {
 public:
  explicit ClientArea(MainWindow* window) : QWidget(window), window_(window) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (EventSink* sink = window_->sink()) sink->Painted();
  }

 private:
  MainWindow* window_;
};

}  // namespace

MainWindow::MainWindow(EventSink* sink) {
  setSink(sink);
  setFont(DialogFont());
  setCentralWidget(new ClientArea(this));
  menuBar()->setFont(DialogFont());
}

void MainWindow::SetTitle(const std::string& title) { setWindowTitle(ToUnicode(title)); }
std::string MainWindow::Title() const { return FromUnicode(windowTitle()); }

void MainWindow::SetMenu(const std::vector<MenuItem>& bar) {
  menuBar()->clear();
  for (const MenuItem& item : bar) {
    if (item.popup.empty()) {
      menuBar()->addAction(AddCommand(nullptr, item));
      continue;
    }
    QMenu* popup = menuBar()->addMenu(ToUnicode(item.text));
    popup->setFont(DialogFont());
    if (item.command != 0) popup->menuAction()->setProperty(kCommandProperty, item.command);
    AddItems(popup, item.popup);
  }
}

void MainWindow::AddItems(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.popup.empty()) {
      QMenu* sub = menu->addMenu(ToUnicode(item.text));
      if (item.command != 0) sub->menuAction()->setProperty(kCommandProperty, item.command);
      AddItems(sub, item.popup);
    } else {
      menu->addAction(AddCommand(menu, item));
    }
  }
}

QAction* MainWindow::AddCommand(QMenu* menu, const MenuItem& item) {
  auto* action = new QAction(ToUnicode(item.text), menu ? static_cast<QObject*>(menu) : this);
  action->setProperty(kCommandProperty, item.command);
  action->setEnabled(!item.grayed);
  if (item.checked) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  int command = item.command;
  connect(action, &QAction::triggered, this, [this, command] {
    if (EventSink* s = sink()) s->Command(command);
  });
  return action;
}

bool MainWindow::SetIcon(const std::string& imagePath) {
  std::string systemPath;
  if (!dos::ToSystemName(imagePath, systemPath)) return false;
  QIcon icon(QString::fromLocal8Bit(systemPath.c_str()));
  if (icon.isNull() || icon.availableSizes().isEmpty()) return false;
  setWindowIcon(icon);
  return true;
}

void MainWindow::SetFrameGeometry(int x, int y, int width, int height) {
  frameWanted_ = QRect(x, y, width, height);
  frameFixed_ = false;
  move(x, y);
  resize(width, height);
}

// The window manager may put its frame round the window some time after it is shown; once
// it has, the client gives up what the frame takes, so that the outer size is the one asked
// for.
void MainWindow::FitFrame() {
  if (frameFixed_ || frameWanted_.isNull() || !isVisible() || isMinimized()) return;
  QSize frame = frameGeometry().size() - size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  frameFixed_ = true;
  resize(frameWanted_.size() - frame);
  move(frameWanted_.topLeft());
}

// As on the old platforms, a window shown takes the keyboard focus: without a window
// manager nothing else would give it, and keys typed with the pointer elsewhere were lost.
// A window that is an icon, or is made one before the loop runs, takes none.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && !isMinimized() && !iconWanted_) TakeFocus(this);
    FitFrame();
  });
}

void MainWindow::PlaceByDefault() {
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!where) return;
  QRect area = where->availableGeometry();
  move(area.topLeft() + QPoint(area.width() / 8, area.height() / 8));
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitFrame();
}

void MainWindow::Show(ShowState state) {
  bool icon = state == ShowState::Minimized || state == ShowState::MinimizedNoActivate;
  if (!icon) LeaveIcon();
  showWaiting_ = false;
  switch (state) {
    case ShowState::Hidden: hide(); break;
    case ShowState::Normal:
      if (!WaitForTheLoop()) showNormal();
      break;
    case ShowState::Minimized:
    case ShowState::MinimizedNoActivate:
      iconActivates_ = state == ShowState::Minimized;
      BecomeIcon();
      break;
    case ShowState::Maximized: showMaximized(); break;
    case ShowState::Restore:
      if (WaitForTheLoop()) break;
      programRestore_ = true;
      setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      showNormal();
      programRestore_ = false;
      break;
  }
}

// A first show (SW_SHOWNORMAL is a restore) before the loop runs.
bool MainWindow::WaitForTheLoop() {
  if (isVisible() || testAttribute(Qt::WA_WState_ExplicitShowHide) || QThread::currentThread()->loopLevel() != 0)
    return false;
  showWaiting_ = true;
  Post([window = QPointer<MainWindow>(this)] {
    if (window) window->ShowWaiting();
  });
  return true;
}

void MainWindow::ShowWaiting() {
  if (!showWaiting_ || destroyed_) return;
  showWaiting_ = false;
  showNormal();
}

bool MainWindow::IsIconic() const { return isMinimized(); }

void MainWindow::Activate() {
  raise();
  activateWindow();
}

void MainWindow::UserRestore() {
  if (!IsIconic()) return;
  UserTurn turn;
  if (sink() && !sink()->QueryOpen()) return;
  Show(ShowState::Restore);
}

void MainWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  LeaveIcon();
  close();
  if (EventSink* s = sink()) s->Destroyed();
}

void MainWindow::SendKey(int key, int modifiers) {
  QWidget* target = QApplication::activePopupWidget();
  if (!dynamic_cast<QMenu*>(target)) target = focusWidget() ? focusWidget() : this;
  Qt::KeyboardModifiers qtModifiers;
  if (modifiers & kShift) qtModifiers |= Qt::ShiftModifier;
  if (modifiers & kControl) qtModifiers |= Qt::ControlModifier;
  if (modifiers & kAlt) qtModifiers |= Qt::AltModifier;
  QKeyEvent press(QEvent::KeyPress, key, qtModifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, qtModifiers);
  QApplication::sendEvent(target, &release);
}

bool MainWindow::TranslateKey(int key, int modifiers) {
  if (key == Qt::Key_F10 && modifiers == 0) {
    ToggleBarHighlight();
    return true;
  }
  if (key == Qt::Key_F4 && modifiers == kAlt) {
    if (EventSink* s = sink()) s->CloseRequested();
    return true;
  }
  for (const Accelerator& accelerator : accelerators_) {
    if (accelerator.key == key && accelerator.modifiers == modifiers) {
      if (EventSink* s = sink()) s->Command(accelerator.command);
      return true;
    }
  }
  return false;
}

// F10 highlights the bar's first item for the keyboard, as Alt pressed and let go alone
// does (and a second F10 ends that): the bar hears the same two events.
void MainWindow::ToggleBarHighlight() {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QApplication::sendEvent(this, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(this, &release);
}

int MainWindow::HighlightedItem() const {
  QAction* item = nullptr;
  if (auto* popup = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) {
    item = popup->activeAction() ? popup->activeAction() : popup->menuAction();
  } else {
    item = menuBar()->activeAction();
  }
  return item ? item->property(kCommandProperty).toInt() : 0;
}

void MainWindow::CloseMenu() {
  while (auto* popup = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) popup->close();
  menuBar()->setActiveAction(nullptr);
  // The bar leaves its keyboard mode as Escape ends it; only taking its focus away left the
  // mode on, and the next Alt then ended it instead of highlighting the bar.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(menuBar(), &escape);
  if (menuBar()->hasFocus()) menuBar()->clearFocus();
}

namespace {

// Every item of a menu and its popups, popups' own items included.
QAction* FindItem(const QList<QAction*>& actions, int command, QMenu** holder, QMenu* menu) {
  for (QAction* action : actions) {
    QVariant value = action->property(kCommandProperty);
    if (value.isValid() && value.toInt() == command) {
      *holder = menu;
      return action;
    }
    if (QMenu* sub = action->menu()) {
      if (QAction* found = FindItem(sub->actions(), command, holder, sub)) return found;
    }
  }
  return nullptr;
}

}  // namespace

QAction* MainWindow::ActionOf(int command) const {
  QMenu* holder = nullptr;
  return FindItem(menuBar()->actions(), command, &holder, nullptr);
}

QMenu* MainWindow::PopupOf(int command) const {
  QMenu* holder = nullptr;
  return FindItem(menuBar()->actions(), command, &holder, nullptr) ? holder : nullptr;
}

QWidget* MainWindow::Client() const { return centralWidget(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (destroyed_) return QMainWindow::closeEvent(event);
  event->ignore();
  if (EventSink* s = sink()) s->CloseRequested();
}

// A restore that the user asks of the window system passes the sink first. A window
// manager that is handed a window and told at once to make it an icon (VIGNETCW does that as
// it starts) reports it normal before it has made it one, or drops the request while it is
// still taking the window on: until the window manager has shown the window as an icon, a
// report of it normal is no user's, and the program's request is made again.
void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || programRestore_ || destroyed_) return;
  auto* change = static_cast<QWindowStateChangeEvent*>(event);
  bool wasIconic = change->oldState() & Qt::WindowMinimized;
  if (!wasIconic || isMinimized()) return;
  if (iconWanted_ && !iconShown_) {
    QTimer::singleShot(0, this, [this] {
      if (!destroyed_) BecomeIcon();
    });
    return;
  }
  UserTurn turn;
  openAsked_ = true;
  bool open = !sink() || sink()->QueryOpen();
  openAsked_ = false;
  if (open) {
    iconWanted_ = false;
  } else if (!keptIconWhileAsked_) {
    QTimer::singleShot(0, this, [this] {
      if (!destroyed_) BecomeIcon();
    });
  }
  keptIconWhileAsked_ = false;
}

// On the old platforms the program was asked before the icon opened; here the window
// manager has mapped the window already. Whatever the program shows while it decides (a
// box instead of the window) comes up with the window back as an icon, never over the
// blank window.
void MainWindow::KeepIconWhileAsked() {
  if (!openAsked_ || keptIconWhileAsked_) return;
  keptIconWhileAsked_ = true;
  BecomeIcon();
}

constexpr int kIconWatchMilliseconds = 100;
constexpr int kIconWatchTurns = 50;
constexpr int kIconAskEveryTurns = 5;

// The request is made again while the window manager keeps the window normal, for a few
// seconds; it is done once the window manager shows an icon. Off X there is nobody to ask.
void MainWindow::BecomeIcon() {
  iconWanted_ = true;
  if (NoIconsHere()) return ShowStandIn();
  iconShown_ = !OnX11();
  AskForIcon();
  if (!HasWindowManager()) return ShowIconView();
  iconWatchTurns_ = kIconWatchTurns;
  if (!iconWatch_) {
    iconWatch_ = new QTimer(this);
    connect(iconWatch_, &QTimer::timeout, this, [this] { WatchIcon(); });
  }
  if (!iconShown_) iconWatch_->start(kIconWatchMilliseconds);
}

void MainWindow::WatchIcon() {
  ManagedState given = StateGivenTo(this);
  // twm can call a window an icon that it has left on the screen, when it was asked for the
  // icon while it was taking the window on: it is asked for the window, then the icon.
  bool strayIcon = given == ManagedState::Iconic && IsOnScreen(this);
  // After a few seconds whatever the window manager reports is taken as it comes.
  if (!iconWanted_ || (given == ManagedState::Iconic && !strayIcon) || --iconWatchTurns_ <= 0) {
    iconShown_ = true;
    iconWatch_->stop();
    return;
  }
  if ((given == ManagedState::Normal || strayIcon) && iconWatchTurns_ % kIconAskEveryTurns == 0)
    AskWindowManagerForIcon(this, strayIcon);
}

// Qt's window keeps the state it last asked the window system for, and would not ask for the
// icon again after the window manager reported the window normal: the window manager is
// asked directly too.
void MainWindow::AskForIcon() {
  if (isMinimized()) {
    AskWindowManagerForIcon(this);
  } else {
    showMinimized();
  }
}

void MainWindow::LeaveIcon() {
  iconWanted_ = false;
  if (iconWatch_) iconWatch_->stop();
  if (iconView_) iconView_->hide();
  if (trayEntry_) trayEntry_->hide();
}

// A Wayland compositor shows no icons of minimised windows (and XWayland's window manager
// makes none): the window would stay on the screen, blank. It is taken off the screen, never
// having been shown, and stands in the desktop's tray instead; a desktop without a tray gets
// the icon the window draws itself, as where no window manager runs.
bool MainWindow::NoIconsHere() { return OnWayland() || OnXWayland(); }

void MainWindow::ShowStandIn() {
  hide();
  setWindowState(windowState() | Qt::WindowMinimized);
  iconShown_ = true;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return ShowIconView();
  if (!trayEntry_) {
    trayEntry_ = new QSystemTrayIcon(windowIcon(), this);
    connect(trayEntry_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) UserRestore();
    });
    // The icon's system menu: Close, as Alt+F4 on the window.
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("&Close"), this, [this] {
      if (EventSink* s = sink()) s->CloseRequested();
    });
    trayEntry_->setContextMenu(menu);
  }
  trayEntry_->setToolTip(windowTitle());
  trayEntry_->show();
}

namespace {

// Without a window manager nobody shows an icon, and the window stood as a blank window in
// the corner: it shows itself as an icon instead, as Windows showed a minimised window, its
// icon and title at the lower left of the screen. A double click or Enter opens it.
class IconView : public QWidget {
 public:
  explicit IconView(MainWindow* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), owner_(owner) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setFont(DialogFont());
  }

  // Activated only when asked (a program's plain minimise); an icon made without
  // activation leaves the keyboard where it is.
  void Present(bool activate) {
    setWindowTitle(owner_->windowTitle());
    if (QScreen* where = owner_->screen()) move(where->geometry().bottomLeft() - QPoint(0, kHeight - 1));
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    raise();
    if (activate) activateWindow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    constexpr int kIcon = 32, kTop = 4;
    painter.drawPixmap((kWidth - kIcon) / 2, kTop, owner_->windowIcon().pixmap(kIcon, kIcon));
    QRect label(0, kTop + kIcon + 2, kWidth, kHeight - kTop - kIcon - 2);
    if (hasFocus()) painter.fillRect(label, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(hasFocus() ? QPalette::HighlightedText : QPalette::WindowText));
    painter.drawText(label, Qt::AlignCenter,
                     fontMetrics().elidedText(owner_->windowTitle(), Qt::ElideRight, kWidth - 4));
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { owner_->UserRestore(); }
  // Alt+F4 closes the window, as the icon's Close did.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return owner_->UserRestore();
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
      owner_->close();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  static constexpr int kWidth = 72, kHeight = 56;
  MainWindow* owner_;
};

}  // namespace

void MainWindow::ShowIconView() {
  hide();
  if (!iconView_) iconView_ = new IconView(this);
  static_cast<IconView*>(iconView_.data())->Present(iconActivates_);
}

void ShowWaitingOwner(QWidget* owner) {
  if (auto* main = owner ? dynamic_cast<MainWindow*>(owner->window()) : nullptr) main->ShowWaiting();
}

}  // namespace gui
