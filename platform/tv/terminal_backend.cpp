#include "platform/tv/terminal_backend.h"

#include <curses.h>
#include <term.h>  // tputs and putp; its capability macros are not used here
#undef buttons
#include <fcntl.h>
#include <langinfo.h>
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
volatile sig_atomic_t continued = 0;  // stopped with the terminal handed back, then continued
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

void AppendLeave(const char* bytes, std::size_t n) {
  if (savedTerminal.leaveLength + n >= sizeof savedTerminal.leave) return;
  std::memcpy(savedTerminal.leave + savedTerminal.leaveLength, bytes, n);
  savedTerminal.leaveLength += n;
}
void AppendLeave(const char* bytes) { AppendLeave(bytes, std::strlen(bytes)); }
int AppendLeaveChar(int c) {
  char byte = static_cast<char>(c);
  AppendLeave(&byte, 1);
  return c;
}

// A string capability of the terminal, or nullptr when it has none.
const char* Capability(const char* name) {
  const char* string = tigetstr(const_cast<char*>(name));
  return string == reinterpret_cast<const char*>(-1) ? nullptr : string;
}

// Capability strings go through the terminal library's output routine, which deals with
// their padding ("$<2>" on a vt100 is its business, never bytes for the terminal).
void AppendCapability(const char* name) {
  if (const char* string = Capability(name)) tputs(string, 1, AppendLeaveChar);
}
int WriteChar(int c) {
  char byte = static_cast<char>(c);
  WriteAll(&byte, 1);
  return c;
}
void PutCapability(const char* name) {
  if (const char* string = Capability(name)) tputs(string, 1, WriteChar);
}

void OnFatalSignal(int signalNumber) {
  TTerminalBackend::restoreTerminal();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void OnResize(int) { resized = 1; }

void InstallStopHandler();

// Ctrl+Z or kill -TSTP: the shell gets its terminal back as it was (mouse reporting off,
// main screen, modes) while the program is stopped; once continued, the event loop takes
// the terminal again.
void OnStop(int) {
  int savedErrno = errno;
  bool hadTerminal = savedTerminal.taken;
  TTerminalBackend::restoreTerminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  InstallStopHandler();
  if (hadTerminal) continued = 1;
  errno = savedErrno;
}

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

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
  InstallStopHandler();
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

// Whether the locale's characters are UTF-8, so that code page 437 can be shown as Unicode.
bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// A code page 437 byte where the locale cannot show Unicode: the character of the locale's
// 8-bit set where it has it (Latin-1's é), the terminal's own line drawing set for the
// frames, shades, arrows and marks (the terminal library falls back to plain ASCII where
// the terminal has none), ASCII as it is, '?' for the rest.
chtype NarrowCell(std::uint8_t c, const TerminalCharset& charset) {
  if (c >= 0x20 && c < 0x7F) return c;
  if (charset.fromOem[c]) return charset.fromOem[c];
  switch (c) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    case 0x10: return ACS_RARROW;
    case 0x11: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x07: case 0xF9: case 0xFA: case 0xFE: return ACS_BULLET;
    case 0xF0: return '=';
    case 0x00: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFF: return ' ';
    default: return '?';
  }
}

// The terminal description to draw with: TERM's when the system knows it, else vt100,
// which every terminal emulator speaks (line drawing, bold, reverse; no colours). Without
// it the terminal library would end the program with "Error opening terminal".
constexpr char kFallbackTerminal[] = "vt100";

// The screen on the description TERM names, or on the fallback when the system does not
// know that one; nullptr when neither can be read. `type` is the description used.
SCREEN* OpenScreen(const char*& type) {
  const char* named = std::getenv("TERM");
  if (named && *named) {
    if (SCREEN* screen = newterm(named, stdout, stdin)) {
      type = named;
      return screen;
    }
  }
  type = kFallbackTerminal;
  return newterm(type, stdout, stdin);
}

}  // namespace

void TTerminalBackend::restoreTerminal() {
  if (!savedTerminal.taken) return;
  savedTerminal.taken = false;
  WriteAll(savedTerminal.leave, savedTerminal.leaveLength);
  if (savedTerminal.saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal.modes);
}

TTerminalBackend::TTerminalBackend() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    failure_ = "standard input and output must be a terminal";
    return;
  }
  std::setlocale(LC_ALL, "");
  if (::tcgetattr(STDIN_FILENO, &savedTerminal.modes) == 0) savedTerminal.saved = true;
  InstallHandlers();
  utf8_ = LocaleIsUtf8();
  if (!utf8_) charset_ = CharsetOf(nl_langinfo(CODESET));
  if (charset_.eightBit) decoder_.useEightBitSet(charset_.upper);
  // The terminal library reads the description once, for the choice and for the screen.
  const char* type = nullptr;
  SCREEN* screen = OpenScreen(type);
  if (!screen) {
    failure_ = std::string("the terminal (TERM=") + type + ") cannot be used";
    return;
  }
  // A full screen cannot be drawn where the cursor cannot be moved to a place (dumb, a
  // printing terminal): it would come out as one long line. Nothing has been written yet;
  // the modes the library set when it opened the screen are put back.
  if (!Capability("cup")) {
    delscreen(screen);
    if (savedTerminal.saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal.modes);
    failure_ = std::string("the terminal (TERM=") + type + ") cannot move the cursor, which a full screen needs";
    return;
  }
  active_ = true;
  kind_ = has_colors() ? DisplayKind::Color : DisplayKind::Monochrome;
  start();
  // The terminal answers the keyboard query when it will; the first screen does not wait.
  WriteAll(kKeyboardQuery, sizeof kKeyboardQuery - 1);
  buildLeave();
}

// The bytes that put the terminal back, for the modes in use now.
void TTerminalBackend::buildLeave() {
  savedTerminal.leaveLength = 0;
  AppendLeave(kMouseOff);
  if (kitty_) AppendLeave(kKittyOff);
  AppendCapability("sgr0");
  // Without an alternate screen the program's screen would stay behind: it is cleared.
  if (!Capability("smcup")) AppendCapability("clear");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
}

// A terminal that speaks the kitty keyboard protocol says so; from then on it reports
// key releases (Alt alone) and every key unambiguously.
void TTerminalBackend::followKeyboardAnswer() {
  if (kitty_ || !decoder_.kittyAnswered()) return;
  kitty_ = true;
  WriteAll(kKittyOn, sizeof kKittyOn - 1);
  buildLeave();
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
    // What the screen's code page cannot hold is not typed; the bell says so.
    if (report.notInCodePage) beep();
    if (report.fromKeyboard) keyboardInterrupt();
  }
  followKeyboardAnswer();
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
    if (continued) {
      continued = 0;
      takeTerminalAgain();
      event = TEvent::command(cmResize);  // everything is laid out and drawn again
      return true;
    }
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
      if (!utf8_) {
        mvaddch(y, x, NarrowCell(cell.ch, charset_) | attributes | COLOR_PAIR(pair));
        continue;
      }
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

void TTerminalBackend::takeTerminalAgain() {
  reset_prog_mode();
  PutCapability("smcup");
  start();
}

void TTerminalBackend::resume() {
  if (!active_) return;
  refresh();
  start();
}

}  // namespace tv
