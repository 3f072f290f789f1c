#include "platform/tv/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/dos/keyboard.h"
#include "platform/dos/text_colours.h"

namespace tv {
namespace {

// What the terminal was like before we took it, kept where a signal handler can reach it.
struct SavedTerminal {
  bool saved = false;
  bool taken = false;
  termios modes {};
  char leave[256] = {};  // the bytes that put the screen back (modes off, main screen, cursor)
  std::size_t leaveLength = 0;
};
SavedTerminal savedTerminal;
volatile sig_atomic_t resized = 0;
bool handlersInstalled = false;

// Mouse reporting on (button events, drags, SGR coordinates) and off again.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// The kitty keyboard protocol: disambiguate, report releases, all keys, text.
constexpr char kKittyOn[] = "\x1b[>27u";
constexpr char kKittyOff[] = "\x1b[<u";
constexpr char kKeyboardQuery[] = "\x1b[?u\x1b[c";

void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t put = ::write(STDOUT_FILENO, bytes, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
}

void AppendLeave(const char* bytes) {
  if (!bytes || bytes == reinterpret_cast<const char*>(-1)) return;
  std::size_t n = std::strlen(bytes);
  if (savedTerminal.leaveLength + n >= sizeof savedTerminal.leave) return;
  std::memcpy(savedTerminal.leave + savedTerminal.leaveLength, bytes, n);
  savedTerminal.leaveLength += n;
}

void OnFatalSignal(int signalNumber) {
  TTerminalBackend::restoreTerminal();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void OnResize(int) { resized = 1; }

void InstallHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, nullptr);
  std::atexit(TTerminalBackend::restoreTerminal);
}

// DOS colour order (blue is 1, red is 4) to curses colour numbers, which are the ANSI ones.
int CursesColor(int dosColor) { return dos::AnsiColourOf(dosColor & 0x0F); }

bool sixteenColors = false;

attr_t CellAttributes(std::uint8_t attribute, short& pair, DisplayKind kind) {
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  if (kind == DisplayKind::Monochrome) {
    pair = 0;
    attr_t a = A_NORMAL;
    if (bg != 0) a |= A_REVERSE;
    if (fg & 8) a |= A_BOLD;
    if (bg == 0 && (fg & 7) == 1) a |= A_UNDERLINE;
    return a;
  }
  if (sixteenColors) {
    pair = static_cast<short>(1 + bg * 16 + fg);
    return A_NORMAL;
  }
  pair = static_cast<short>(bg * 8 + (fg & 7));
  return (fg & 8) ? A_BOLD : A_NORMAL;
}

}  // namespace

void TTerminalBackend::restoreTerminal() {
  if (!savedTerminal.taken) return;
  savedTerminal.taken = false;
  WriteAll(savedTerminal.leave, savedTerminal.leaveLength);
  if (savedTerminal.saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal.modes);
}

TTerminalBackend::TTerminalBackend() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return;
  std::setlocale(LC_ALL, "");
  if (::tcgetattr(STDIN_FILENO, &savedTerminal.modes) == 0) savedTerminal.saved = true;
  InstallHandlers();
  if (!initscr()) return;
  active_ = true;
  kind_ = has_colors() ? DisplayKind::Color : DisplayKind::Monochrome;
  savedTerminal.leaveLength = 0;
  AppendLeave(kMouseOff);
  start();
  detectKeyboardProtocol();
  if (kitty_) AppendLeave(kKittyOff);
  AppendLeave(tigetstr(const_cast<char*>("sgr0")));
  AppendLeave(tigetstr(const_cast<char*>("cnorm")));
  AppendLeave(tigetstr(const_cast<char*>("rmcup")));
}

TTerminalBackend::~TTerminalBackend() {
  if (!active_) return;
  stop();
  endwin();
  restoreTerminal();
  active_ = false;
}

void TTerminalBackend::start() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  curs_set(0);
  if (kind_ == DisplayKind::Color) initColors();
  WriteAll(kMouseOn, sizeof kMouseOn - 1);
  if (kitty_) WriteAll(kKittyOn, sizeof kKittyOn - 1);
  savedTerminal.taken = true;
  clearok(stdscr, TRUE);
}

void TTerminalBackend::stop() {
  if (kitty_) WriteAll(kKittyOff, sizeof kKittyOff - 1);
  WriteAll(kMouseOff, sizeof kMouseOff - 1);
  dos::SetShiftState(0);
}

void TTerminalBackend::initColors() {
  start_color();
  sixteenColors = COLORS >= 16 && COLOR_PAIRS > 256;
  if (sixteenColors) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(CursesColor(fg)), static_cast<short>(CursesColor(bg)));
    }
  } else {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + fg;
        if (pair > 0 && pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), static_cast<short>(CursesColor(fg)), static_cast<short>(CursesColor(bg)));
      }
    }
  }
}

void TTerminalBackend::detectKeyboardProtocol() {
  WriteAll(kKeyboardQuery, sizeof kKeyboardQuery - 1);
  // The device attributes answer comes from every terminal and ends the wait.
  for (int i = 0; i < 10 && !decoder_.deviceAttributesAnswered(); ++i) {
    if (!readInput(50)) continue;
    decode(false);
  }
  kitty_ = decoder_.kittyAnswered();
  if (kitty_) WriteAll(kKittyOn, sizeof kKittyOn - 1);
}

TPoint TTerminalBackend::size() {
  if (!active_) return {80, 25};
  return {COLS, LINES};
}

bool TTerminalBackend::readInput(int timeoutMs) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&in, 1, timeoutMs);
  if (ready <= 0) return false;
  char bytes[512];
  ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (got <= 0) return false;
  decoder_.feed(bytes, static_cast<std::size_t>(got));
  return true;
}

void TTerminalBackend::decode(bool final) {
  KeyReport report;
  while (decoder_.next(report, final)) {
    if (report.fromKeyboard && kitty_ && report.altHeld) {
      std::uint8_t state = dos::ShiftState();
      state = *report.altHeld ? (state | dos::kShiftAlt) : (state & ~dos::kShiftAlt);
      dos::SetShiftState(state);
    }
    TEvent& e = report.event;
    if (e.what & evMouse) {
      buttonHeld_ = e.what == evMouseDown || (e.what == evMouseMove && e.mouse.buttons);
      if (e.what == evMouseUp) buttonHeld_ = false;
      lastMouse_ = e.mouse.where;
    }
    if (e.what != evNothing) queue_.push_back(e);
    if (report.fromKeyboard) keyboardInterrupt();
  }
}

bool TTerminalBackend::getEvent(TEvent& event, bool wait) {
  if (!active_) return false;
  if (queue_.empty()) {
    while (readInput(0)) {
    }
    decode(false);
    // An Esc with nothing after it within a moment is the Esc key.
    if (decoder_.incomplete() && readInput(25)) decode(false);
    if (decoder_.incomplete()) decode(true);
  }
  while (queue_.empty() && wait) {
    if (resized) {
      resized = 0;
      winsize ws {};
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        resizeterm(ws.ws_row, ws.ws_col);
      }
      event = TEvent::command(cmResize);
      return true;
    }
    if (readInput(buttonHeld_ ? 100 : 500)) {
      decode(false);
      if (decoder_.incomplete() && readInput(25)) decode(false);
      if (decoder_.incomplete()) decode(true);
    } else if (buttonHeld_) {
      event = TEvent::mouseEvent(evMouseAuto, lastMouse_, mbLeftButton);
      return true;
    } else {
      return false;  // lets the program do its idle work now and then
    }
  }
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

void TTerminalBackend::flush(const TScreen& screen) {
  if (!active_) return;
  int rows = std::min(screen.height(), LINES), cols = std::min(screen.width(), COLS);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const TCell& cell = screen.at(x, y);
      short pair = 0;
      attr_t attributes = CellAttributes(cell.attr, pair, kind_);
      wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), L'\0'};
      cchar_t shown;
      setcchar(&shown, text, attributes, pair, nullptr);
      mvadd_wch(y, x, &shown);
    }
  }
  if (screen.cursorVisible) {
    move(screen.cursor.y, screen.cursor.x);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TTerminalBackend::suspend() {
  if (!active_) return;
  stop();
  endwin();
  savedTerminal.taken = false;
  if (savedTerminal.saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal.modes);
}

void TTerminalBackend::resume() {
  if (!active_) return;
  refresh();
  start();
}

}  // namespace tv
