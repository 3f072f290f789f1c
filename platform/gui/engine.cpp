#include "platform/gui/engine.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include "platform/gui/accessibility.h"
#include "platform/gui/dialog.h"
#include "platform/gui/main_window.h"
#include "platform/gui/message_box.h"
#include "platform/gui/sink.h"
#include "platform/gui/window_system.h"

namespace gui {
namespace {

std::set<int> keysDown;
int beepCount = 0;
int timerCount = 0;
constexpr char kTimerIdProperty[] = "gui_timer_id";
BeepKind lastBeep = BeepKind::Default;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

int ModifierBits(Qt::KeyboardModifiers modifiers) {
  int bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= kShift;
  if (modifiers & Qt::ControlModifier) bits |= kControl;
  if (modifiers & Qt::AltModifier) bits |= kAlt;
  return bits;
}

MainWindow* MainWindowOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* main = dynamic_cast<MainWindow*>(w)) return main;
  }
  return nullptr;
}

bool IsModal(QWidget* window) {
  return window && window->isModal() &&
         (dynamic_cast<Dialog*>(window) || dynamic_cast<MessageBox*>(window));
}

// The owner of a modal window: the window it was opened on.
QWidget* OwnerOf(QWidget* modal) {
  if (auto* owned = dynamic_cast<OwnedModal*>(modal); owned && owned->Owner()) return owned->Owner()->window();
  return modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
}

// Whether the window was opened, directly or through other modal windows, on owner.
bool IsOpenedOn(QWidget* window, QWidget* owner) {
  for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (w == owner) return true;
  }
  return false;
}

// Routes keys the way the old platforms did before and after the target sees them:
// accelerators of the main window, Alt+F4, and the idle report of menu and modal loops.
class Application : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) keysDown.erase(key->key());
        break;
      }
      // A modal window opens or closes: the window system sends the release of a key that
      // is down now to a window that may be blocked then, and Qt drops it unseen. A key
      // counts as down from its press until its release or until this.
      case QEvent::WindowBlocked:
      case QEvent::WindowUnblocked: keysDown.clear(); break;
      default: break;
    }
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType()) {
      return QApplication::notify(receiver, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    keysDown.insert(key->key());
    QWidget* window = static_cast<QWidget*>(receiver)->window();
    if (auto* menu = dynamic_cast<QMenu*>(window)) return MenuKey(menu, receiver, event);
    if (IsModal(window)) return ModalKey(window, receiver, key);
    if (auto* bar = dynamic_cast<QMenuBar*>(receiver)) {
      if (BarHelpKey(bar, key)) return true;
    }
    if (auto* main = dynamic_cast<MainWindow*>(window)) {
      if (activeModalWidget() == nullptr && activePopupWidget() == nullptr &&
          main->TranslateKey(key->key(), ModifierBits(key->modifiers()))) {
        return true;
      }
    }
    return QApplication::notify(receiver, event);
  }

 private:
  // The idle report comes only while the menu still waits: a key that chose an item has
  // ended the menu's loop.
  bool MenuKey(QMenu* menu, QObject* receiver, QEvent* event) {
    QPointer<MainWindow> owner = MainWindowOf(menu->parentWidget());
    if (owner && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 && MenuHelp(owner)) return true;
    QPointer<QMenu> open = menu;
    bool handled = QApplication::notify(receiver, event);
    if (owner && owner->sink() && open && open->isVisible()) owner->sink()->EnterIdle(IdleSource::Menu);
    return handled;
  }

  // F1 with only the bar highlighted (no popup open): the item is the bar's popup. A layer
  // that does not take it leaves the key to the window's accelerators.
  bool BarHelpKey(QMenuBar* bar, QKeyEvent* key) {
    if (key->key() != Qt::Key_F1 || !bar->activeAction() || activePopupWidget()) return false;
    auto* main = dynamic_cast<MainWindow*>(bar->window());
    return main && MenuHelp(main);
  }

  // The layer hears the highlighted item; when it takes the key, the menu ends and the key
  // goes no further.
  static bool MenuHelp(MainWindow* main) {
    EventSink* sink = main->sink();
    if (!sink || !sink->MenuHelpKey(main->HighlightedItem())) return false;
    main->CloseMenu();
    return true;
  }

  bool ModalKey(QWidget* modal, QObject* receiver, QKeyEvent* key) {
    QPointer<QWidget> owner = OwnerOf(modal);
    // Alt+F4 closes the dialog or box as its Close does (Cancel), with or without a
    // window manager to turn it into a close request.
    if (key->key() == Qt::Key_F4 && ModifierBits(key->modifiers()) == kAlt) {
      modal->close();
      return true;
    }
    if (key->key() == Qt::Key_F1) {
      EventSink* own = SinkOf(modal);
      if (own && own->HelpKey()) return true;
    }
    QPointer<QWidget> waiting = modal;
    bool handled = QApplication::notify(receiver, key);
    if (owner && waiting && waiting->isVisible()) {
      if (EventSink* sink = SinkOf(owner)) sink->EnterIdle(IdleSource::DialogBox);
    }
    return handled;
  }
};

// What Qt says while the application is made is held back until it is made: when no
// platform can be had (a display that cannot be opened), Qt would say several things and
// abort; the program ends instead with one line and status 1.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};
std::vector<HeldMessage> heldMessages;
std::string programName;

std::string NoWindowSystemLine() {
  std::string line = programName + ": ";
  if (IsSet("QT_QPA_PLATFORM")) {
    line += std::string("cannot start the window system (Qt platform ") + std::getenv("QT_QPA_PLATFORM") + ")";
  } else if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
    line += std::string("cannot open the display ") + (IsSet("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY"));
  } else {
    line += "no display to open a window on";
  }
  return line + ".";
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", NoWindowSystemLine().c_str());
    std::_Exit(1);
  }
  heldMessages.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                          context.category ? context.category : "", context.line, text});
}

void ReleaseStartMessages() {
  for (const HeldMessage& held : heldMessages) {
    QMessageLogContext context(held.file.c_str(), held.line, held.function.c_str(), held.category.c_str());
    qt_message_output(held.type, context, held.text);
  }
  heldMessages.clear();
}

QFont MakeDialogFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(8);
  font.setBold(true);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// The modal window that keeps input from the window: the topmost one, when it was opened on
// this window (directly or through other modal windows) or on the whole application.
QWidget* ModalOver(QWidget* window) {
  QWidget* top = QApplication::activeModalWidget();
  if (!window || !top || !top->isVisible() || IsOpenedOn(window, top)) return nullptr;
  return top->windowModality() == Qt::ApplicationModal || IsOpenedOn(top, window) ? top : nullptr;
}

// As the old platforms' disabled owners did, a window that a modal window blocks hands what
// the user gives it over to that modal window: it comes back above its window, with the
// keyboard when asked. A window manager that raises or activates a transient's owner (twm on
// a click on the title, icewm on a click anywhere) would otherwise leave the dialog hidden or
// the keyboard in a window that takes no keys. Once the modal window is above and active,
// nothing more is asked, so that no exchange with the window manager can run round.
void HandToModal(QWidget* window, bool activate) {
  QWidget* modal = ModalOver(window);
  if (!modal) return;
  bool active = modal->isActiveWindow();
  if (!active || IsStackedAbove(window, modal)) modal->raise();
  if (activate && !active) {
    modal->activateWindow();
    GiveFocusNow(modal);
  }
}

// Done once the window system's event has been handled.
void HandToModalLater(QWidget* window, bool activate) {
  Post([window = QPointer<QWidget>(window), activate] {
    if (window) HandToModal(window, activate);
  });
}

// A click on a blocked window brings its modal window back with the keyboard. A blocked window
// uncovered over its modal window (the window manager raised it) puts the modal one back
// above it, with the keyboard only where the program has it already: raising one's window
// takes nothing from another program.
void HandToModalOnTurn(QWidget* window, WindowEvent event) {
  QWidget* modal = ModalOver(window);
  if (!modal) return;
  if (event == WindowEvent::Pressed) return HandToModalLater(window, true);
  if (IsStackedAbove(window, modal)) HandToModalLater(window, QGuiApplication::focusWindow() != nullptr);
}

QWidget* WidgetOf(QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

}  // namespace

bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

void Start(int& argc, char** argv) {
  if (qApp) return;
  std::string name = argc > 0 && argv[0] ? argv[0] : "program";
  programName = name.substr(name.rfind('/') + 1);
  QtMessageHandler previous = qInstallMessageHandler(HoldStartMessage);
  // The programs take no command line, and Qt's own options (-platform, -display ...) must
  // not change what starts: Qt hears only the program's name.
  static char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  static int qtArgc = argc > 0 ? 1 : 0;
  new Application(qtArgc, qtArgv);
  qInstallMessageHandler(previous);
  ReleaseStartMessages();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(DialogFont());
  QApplication::setQuitOnLastWindowClosed(false);
  InstallAccessibility();
  // Another window becomes the active one: a key's release may go where nobody hears it.
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* now) {
    keysDown.clear();
    if (QWidget* window = WidgetOf(now)) HandToModalLater(window, true);
  });
  WatchWindowEvents(HandToModalOnTurn);
}

bool IsStarted() { return qApp != nullptr; }

int RunLoop() { return QApplication::exec(); }

void Quit(int code) { QApplication::exit(code); }

void Post(std::function<void()> call) {
  QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

QFont DialogFont() {
  static const QFont font = MakeDialogFont();
  return font;
}

// As the old platforms did: the average width of the 52 letters, rounded, and the
// font's height.
QSize DialogBaseUnits() {
  static const QSize units = [] {
    QFontMetrics metrics(DialogFont());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return QSize(width, metrics.height());
  }();
  return units;
}

int HorizontalUnitsToPixels(int units) { return units * DialogBaseUnits().width() / 4; }
int VerticalUnitsToPixels(int units) { return units * DialogBaseUnits().height() / 8; }

bool IsKeyDown(int key) { return keysDown.count(key) != 0; }

void Beep(BeepKind kind) {
  ++beepCount;
  lastBeep = kind;
  QApplication::beep();
}

int BeepCount() { return beepCount; }
BeepKind LastBeep() { return lastBeep; }

bool StartTimer(QWidget* window, EventSink* sink, int id, int milliseconds) {
  if (!window) return false;
  StopTimer(window, id);
  auto* timer = new QTimer(window);
  timer->setProperty(kTimerIdProperty, id);
  ++timerCount;
  QObject::connect(timer, &QObject::destroyed, [] { --timerCount; });
  QObject::connect(timer, &QTimer::timeout, window, [sink, id] { sink->Timer(id); });
  // A window's timer never comes before its time; a coarse one would come up to 5 % early,
  // and a program at rest would wake that much more often.
  timer->setTimerType(Qt::PreciseTimer);
  timer->start(milliseconds);
  return true;
}

namespace {

QTimer* TimerOf(QWidget* window, int id) {
  if (!window) return nullptr;
  for (QTimer* timer : window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    QVariant timerId = timer->property(kTimerIdProperty);
    if (timerId.isValid() && timerId.toInt() == id) return timer;
  }
  return nullptr;
}

}  // namespace

bool StopTimer(QWidget* window, int id) {
  QTimer* timer = TimerOf(window, id);
  delete timer;
  return timer != nullptr;
}

bool HasTimer(QWidget* window, int id) { return TimerOf(window, id) != nullptr; }

int TimerCount() { return timerCount; }

QWidget* ModalParent(QWidget* owner) {
  if (!owner) return nullptr;
  QWidget* top = QApplication::activeModalWidget();
  return top && top != owner->window() && top->isVisible() && IsOpenedOn(top, owner->window()) ? top : owner;
}

void TakeFocus(QWidget* window) {
  window->raise();
  window->activateWindow();
}

FocusHandOver::FocusHandOver(QWidget* owner)
    : previous_(owner ? owner->window() : QApplication::activeWindow()) {}

// An icon is not activated: a window manager would open it.
FocusHandOver::~FocusHandOver() {
  if (previous_ && previous_->isVisible() && !previous_->isMinimized()) TakeFocus(previous_);
}

namespace {

constexpr Qt::WindowStates kRefusedDialogStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Undone once the window system's change has been handled; the window takes the focus
// back, as it had it, unless it is one that comes without taking it (a window manager
// makes a box of a program that sits as an icon an icon too).
void UndoRefusedState(QWidget* window) {
  if (!(window->windowState() & kRefusedDialogStates)) return;
  QPointer<QWidget> dialog = window;
  QTimer::singleShot(0, window, [dialog] {
    if (!dialog || !dialog->isVisible()) return;
    dialog->setWindowState(dialog->windowState() & ~kRefusedDialogStates);
    dialog->show();
    if (dialog->testAttribute(Qt::WA_ShowWithoutActivating)) {
      dialog->raise();
    } else {
      TakeFocus(dialog);
    }
  });
}

bool HasFixedSize(const QWidget* window) { return window->minimumSize() == window->maximumSize(); }

// The window system's own limits are lifted (the widget keeps its own), so that the window
// can take a size the compositor gives it.
void LiftWindowSystemLimits(QWidget* window) {
  QWindow* handle = window->windowHandle();
  if (!OnWayland() || !handle || !HasFixedSize(window)) return;
  handle->setMinimumSize(QSize(0, 0));
  handle->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// Back to the fixed size when the window system gave it another while it was in none of
// the refused states. The size that came with such a state is kept while the window system
// holds it there (a compositor refuses any other), and the window system gives the old size
// back when the state is undone.
void RestoreFixedSize(QWidget* window) {
  if (!HasFixedSize(window) || window->size() == window->minimumSize()) return;
  if (window->windowState() & kRefusedDialogStates) return;
  QPointer<QWidget> dialog = window;
  QTimer::singleShot(0, window, [dialog] {
    if (!dialog || (dialog->windowState() & kRefusedDialogStates)) return;
    if (dialog->size() != dialog->minimumSize()) dialog->resize(dialog->minimumSize());
  });
}

}  // namespace

bool OnWayland() { return QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }

std::string PlatformName() { return qApp ? QGuiApplication::platformName().toStdString() : std::string(); }

void KeepDialogState(QWidget* window, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowStateChange: UndoRefusedState(window); break;
    case QEvent::Show: LiftWindowSystemLimits(window); break;
    case QEvent::Resize: RestoreFixedSize(window); break;
    default: break;
  }
}

EventSink* SinkOf(QWidget* window) {
  auto* holder = dynamic_cast<SinkHolder*>(window);
  return holder ? holder->sink() : nullptr;
}

}  // namespace gui
