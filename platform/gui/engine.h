// The Qt engine under the window layers: one application per process in Qt's classic
// "Windows" look with the dialog font, the loop, keys, beeps and timers.
#pragma once

#include <functional>
#include <string>

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace gui {

class EventSink;

// True when a graphical display can be had: DISPLAY, WAYLAND_DISPLAY or a Qt platform
// chosen through QT_QPA_PLATFORM.
bool HasDisplay();

// Creates the application once (later calls do nothing); argv[0] must outlive it. Qt hears
// no argument but the program's name.
// When the window system cannot be had (a display that cannot be opened, a Qt platform
// that cannot start), the process ends here with status 1 after one line on stderr.
void Start(int& argc, char** argv);
bool IsStarted();

int RunLoop();           // until Quit
void Quit(int code);
void Post(std::function<void()> call);  // runs on the loop, after what is queued now

// The dialog font and its base units: pixels for 4 horizontal and 8 vertical dialog units.
QFont DialogFont();
QSize DialogBaseUnits();
int HorizontalUnitsToPixels(int units);
int VerticalUnitsToPixels(int units);

// Keys are Qt key codes; modifiers are these bits.
inline constexpr int kShift = 1;
inline constexpr int kControl = 2;
inline constexpr int kAlt = 4;

// Whether the key is held down now, as far as the engine has seen its events.
bool IsKeyDown(int key);

enum class BeepKind { Default, Stop, Exclamation, Information, Question };
void Beep(BeepKind kind);
int BeepCount();
BeepKind LastBeep();

// A timer of a window that reports to the sink every period; a second start with the
// same id restarts it. False when the window is gone.
bool StartTimer(QWidget* window, EventSink* sink, int id, int milliseconds);
bool StopTimer(QWidget* window, int id);
bool HasTimer(QWidget* window, int id);
// The timers of all windows.
int TimerCount();

// A modal window's owner: the window it was opened on, which hears its idle reports and
// gets the focus back after it. Qt's parent may be another window: a box opened on a
// window that a modal dialog blocks is parented to that dialog (ModalParent), since Qt
// would hand the focus that the box takes back to the blocked window.
class OwnedModal {
 public:
  virtual ~OwnedModal() = default;
  QWidget* Owner() const { return owner_; }
  void SetOwner(QWidget* owner) { owner_ = owner; }

 private:
  QPointer<QWidget> owner_;
};
// The window to parent a modal window to that is opened on owner: the topmost modal window
// shown over it, or owner itself.
QWidget* ModalParent(QWidget* owner);

// As the old platforms do, a modal window takes the keyboard focus when it opens (call
// from its show event), and when it closes the window that had the focus before, its
// owner, gets it back (hold a FocusHandOver round the modal run, with the window it is
// parented to).
void TakeFocus(QWidget* window);
class FocusHandOver {
 public:
  explicit FocusHandOver(QWidget* owner);
  ~FocusHandOver();
  FocusHandOver(const FocusHandOver&) = delete;
  FocusHandOver& operator=(const FocusHandOver&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// Held while the program answers the user's turning to it (opening its icon): a box it
// shows then is the user's to take, as any box of an active program is.
class UserTurn {
 public:
  UserTurn() { ++depth_; }
  ~UserTurn() { --depth_; }
  UserTurn(const UserTurn&) = delete;
  UserTurn& operator=(const UserTurn&) = delete;
  static bool Now() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};

// A dialog or message box is never an icon, maximised or full screen, as on the old
// platforms: a window manager offers that for any dialog, and minimising one took the
// owner with it, so the program seemed gone. Call from the window's changeEvent, and from
// its showEvent and resizeEvent after the base class's; a state the window system gave it
// is undone, and so is a size other than its fixed one.
// On Wayland the window's own size limits are left to the widget: a compositor that
// maximises a window tells it the size to take, and ends the program whose window then
// keeps a smaller one. Qt's title bar offers Maximise on any window there, so the dialog
// takes the size it is given for a moment and is put back.
void KeepDialogState(QWidget* window, QEvent* event);

// Whether the engine runs natively on a Wayland compositor.
bool OnWayland();
// The Qt platform the engine runs on ("xcb", "wayland", "offscreen" ...); "" before Start.
std::string PlatformName();

// The sink of an engine window (main window or dialog), or nullptr.
EventSink* SinkOf(QWidget* window);

}  // namespace gui
