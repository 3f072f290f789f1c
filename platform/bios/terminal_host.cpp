#include "platform/bios/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/bios/session_stream.h"
#include "platform/bios/terminal_colours.h"
#include "platform/bios/typed_keys.h"
#include "platform/tv/key_decoder.h"

namespace bios {

namespace {

constexpr int kDefaultRows = 25, kDefaultColumns = 80;
constexpr uint16_t kEscape = 0x011B;
constexpr int kLoneEscapeWaitMs = 50;
// The devices are served at least this often, however busy the session is: the IPX
// driver keeps time for its tunnel there.
constexpr auto kServePeriod = std::chrono::milliseconds(250);
using Clock = std::chrono::steady_clock;
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kNotedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGCHLD, SIGTSTP, SIGCONT};
constexpr char kLeaveOtherScreen[] = "\x1b[?1049l", kEnterOtherScreen[] = "\x1b[?1049h";

// Signals reach the loop through a pipe, so that nothing runs inside a handler.
int signalPipe[2] = {-1, -1};

void OnSignal(int number) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t put = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// What the terminal was like before the host made it raw, for every way out.
struct SavedModes {
  bool saved = false;
  termios modes{};
} savedModes;

void RestoreModes() {
  if (savedModes.saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedModes.modes);
}

void MakeRaw() {
  if (!savedModes.saved) return;
  termios raw = savedModes.modes;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void OnFatalSignal(int number) {
  RestoreModes();
  ::signal(number, SIG_DFL);
  ::raise(number);
}

void InstallSignals() {
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kNotedSignals) sigaction(number, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(number, &fatal, nullptr);
}

// Stops the program as the stop key would: a program of an orphaned group, which nobody
// could continue, is not stopped.
void StopHere() {
  struct sigaction byDefault {}, ours {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTSTP, &byDefault, &ours);
  ::raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

void WriteAll(int descriptor, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t put = ::write(descriptor, bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    length -= static_cast<size_t>(put);
  }
}

winsize TerminalSize() {
  winsize size{};
  if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = kDefaultRows;
    size.ws_col = kDefaultColumns;
  }
  return size;
}

int MillisecondsUntil(Clock::time_point when, std::chrono::milliseconds longest = kServePeriod) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, longest.count()));
}

// The key that the bytes make, as the text-mode layer decodes it.
uint16_t KeyCodeOf(const std::string& bytes) {
  tv::TKeyDecoder decoder;
  decoder.feed(bytes.data(), bytes.size());
  tv::KeyReport report;
  while (decoder.next(report, true))
    if (report.event.what == tv::evKeyDown) return report.event.keyDown.keyCode;
  return 0;
}

// A byte that, read after an ESC that came alone, begins a key of its own: only a
// sequence's second byte continues the ESC.
bool BeginsAKeyOfItsOwn(char byte) { return byte != '[' && byte != 'O'; }

// Whether standard error is the terminal that the host draws on.
bool ErrorsGoToTheTerminal() {
  struct stat out {}, err {};
  return ::isatty(STDERR_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

// The user's state directory: XDG_STATE_HOME, else .local/state in the home directory.
std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/state";
  return "";
}

// The line at the end of the program's log, after the local date and time. A log that
// cannot be written loses the line: it is never worth the screen.
void AppendToLog(const std::string& line) {
  std::string base = StateDirectory();
  if (base.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(base, ignored);
  std::string folder = base + "/vigilor";
  ::mkdir(folder.c_str(), 0700);
  std::string path = folder + "/" + program_invocation_short_name + ".log";
  int log = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log < 0) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string text = stamp + line + "\n";
  WriteAll(log, text.data(), text.size());
  ::close(log);
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

struct TerminalHost::Loop {
  struct Watched {
    int descriptor;
    std::function<void()> ready;
  };
  std::vector<Watched> watched;
  int nesting = 0;

  pid_t child = -1;
  int master = -1;
  std::optional<int> exitStatus;
  bool terminalGone = false;
  bool resizePending = false;
  bool ending = false;  // a signal has asked the host to end
  // The terminal's main screen shows what another program (or the terminal's own resize)
  // left there while the session was on its other screen.
  bool mainScreenStale = false;
  std::string toSession;  // typed bytes the session has not taken yet
  std::string typedKeys;  // typed while a BIOS call waits for a key, not yet read
  SessionStream stream;
  bool drawing = false;  // the host's own bytes have gone out since the session's last
  // Where the session's cursor waited to wrap when the host began to draw, if it did.
  std::optional<Position> waitedToWrap;
  Clock::time_point nextServe;

  // The typed bytes wait in the terminal while the session has not taken enough of
  // those before them; a waiting BIOS call reads the keys whatever the session does.
  std::vector<pollfd> Descriptors(bool sessionToo) const {
    std::vector<pollfd> fds;
    bool takesTyped = !sessionToo || toSession.size() < kTypeAhead;
    if (!terminalGone && takesTyped) fds.push_back({STDIN_FILENO, POLLIN, 0});
    fds.push_back({signalPipe[0], POLLIN, 0});
    if (sessionToo && master >= 0) {
      short events = static_cast<short>(POLLIN | (toSession.empty() ? 0 : POLLOUT));
      fds.push_back({master, events, 0});
    }
    for (const Watched& w : watched) fds.push_back({w.descriptor, POLLIN, 0});
    return fds;
  }

  // A device's routine may wait for a key, and that wait serves the devices again: one
  // level deep, no more.
  void ServeWatched(const std::vector<pollfd>& fds) {
    if (nesting > 1) return;
    ++nesting;
    for (const pollfd& fd : fds) {
      if (!(fd.revents & (POLLIN | POLLERR | POLLHUP))) continue;
      for (Watched& w : watched)
        if (w.descriptor == fd.fd) w.ready();
    }
    --nesting;
  }

  void ServeAllWatched() {
    if (nesting > 1) return;
    ++nesting;
    for (Watched& w : watched) w.ready();
    --nesting;
  }

  void Reap() {
    int status = 0;
    if (child > 0 && !exitStatus && ::waitpid(child, &status, WNOHANG) == child) exitStatus = ExitStatusOf(status);
  }

  // A new size: the mirror follows it and the terminal is painted from the mirror, so that
  // the two agree however the terminal has rearranged its lines; then the session learns it.
  void ApplySize(TerminalHost& host) {
    resizePending = false;
    winsize size = TerminalSize();
    if (size.ws_row != host.mirror_->rows() || size.ws_col != host.mirror_->columns()) {
      stream.Resize(size.ws_row);
      // A mirror that started anew on rewrapped lines takes the session's modes again.
      if (host.mirror_->Resize(size.ws_row, size.ws_col)) {
        Position at = host.mirror_->cursor();
        host.mirror_->Feed(stream.ModesSet() + stream.SessionModes(at.row, at.column));
      }
      mainScreenStale = mainScreenStale || host.mirror_->altScreen();
      host.Repaint();
    }
    if (master >= 0) ::ioctl(master, TIOCSWINSZ, &size);
  }

  // Typed bytes: the session's, unchanged.
  void TakeTyped() {
    char bytes[4096];
    ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
      toSession.append(bytes, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      LoseTerminal();
    }
  }

  // The terminal has gone: the session is hung up, as a modem line would do to it.
  void LoseTerminal() {
    terminalGone = true;
    if (child > 0 && !exitStatus) ::kill(child, SIGHUP);
  }

  // The session hung up as a terminal that closes does it: its shell and the job in front
  // get SIGHUP (and SIGCONT, should they be stopped), and the terminal's end goes away.
  void HangUp() {
    if (master < 0) return;
    pid_t front = ::tcgetpgrp(master);
    for (pid_t group : {child, front}) {
      if (group <= 0 || exitStatus) continue;  // a shell reaped may have given its number away
      ::kill(-group, SIGHUP);
      ::kill(-group, SIGCONT);
    }
    ::close(master);
    master = -1;
  }

  // The session's status, once it has ended within the wait.
  void AwaitEnd(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (Reap(); !exitStatus && Clock::now() < deadline; Reap()) {
      pollfd fd{signalPipe[0], POLLIN, 0};
      if (::poll(&fd, 1, MillisecondsUntil(deadline, wait)) > 0) {
        unsigned char numbers[64];
        while (::read(signalPipe[0], numbers, sizeof numbers) > 0) {
        }
      }
    }
  }

  void GiveTyped() {
    if (toSession.empty() || master < 0) return;
    ssize_t put = ::write(master, toSession.data(), toSession.size());
    if (put > 0) toSession.erase(0, static_cast<size_t>(put));
  }

  // The session's output, shown and mirrored up to where it stands between two
  // characters or sequences. False when its side has closed.
  bool TakeOutput(TerminalHost& host) {
    char bytes[8192];
    ssize_t got = ::read(master, bytes, sizeof bytes);
    if (got > 0) {
      Pass(host, stream.Take(std::string_view(bytes, static_cast<size_t>(got))));
      return true;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
  }

  // Once the session is back on its main screen, a stale one is painted from the mirror.
  void Pass(TerminalHost& host, const std::string& output) {
    if (output.empty()) return;
    host.GiveBack();
    host.mirror_->FeedSession(output);
    host.mirror_->ForgetReads();
    if (!terminalGone) WriteAll(STDOUT_FILENO, output.data(), output.size());
    if (mainScreenStale && !host.mirror_->altScreen()) {
      mainScreenStale = false;
      host.Repaint();
    }
  }

  // Drawing waits for the session's output to leave a control string, as long as the
  // session goes on writing it, for a moment at most; then the string is cancelled.
  void AwaitBoundary(TerminalHost& host) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStringWaitMs);
    while (!stream.atBoundary() && master >= 0 && Clock::now() < deadline) {
      pollfd fd{master, POLLIN, 0};
      int ready = ::poll(&fd, 1, MillisecondsUntil(deadline));
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && !TakeOutput(host)) break;
    }
    if (!stream.atBoundary()) Pass(host, stream.Cancel());
  }

  // Every device that has something, and all of them when their time has come, then the
  // session's modes back before its output goes on. The devices' routines need no screen
  // for what they answer: they are served whatever the session's output stands in.
  void ServeDevices(TerminalHost& host, const std::vector<pollfd>& fds) {
    ServeDue(fds);
    host.GiveBack();
  }

  void ServeDue(const std::vector<pollfd>& fds) {
    if (Clock::now() < nextServe) return ServeWatched(fds);
    nextServe = Clock::now() + kServePeriod;
    ServeAllWatched();
  }

  // A key for the waiting BIOS call: the first one typed. Behind an ESC the bytes are the
  // session's again, as typed.
  uint16_t TakeKey(size_t length) {
    std::string key = typedKeys.substr(0, length);
    typedKeys.erase(0, length);
    uint16_t code = KeyCodeOf(key);
    if (code == kEscape) {
      toSession += typedKeys;
      typedKeys.clear();
    }
    return code;
  }
};

TerminalHost::TerminalHost() : loop_(std::make_unique<Loop>()) {
  colour_ = TerminalShowsColours();
  winsize size = TerminalSize();
  mirror_ = std::make_unique<ScreenMirror>(size.ws_row, size.ws_col);
  mirror_->UseEncoding(TerminalEncoding::OfLocale());
}

TerminalHost::~TerminalHost() {
  if (loop_->master >= 0) ::close(loop_->master);
  RestoreModes();
}

void TerminalHost::Watch(int descriptor, std::function<void()> ready) {
  if (descriptor >= 0) loop_->watched.push_back({descriptor, std::move(ready)});
}

int TerminalHost::Run(const std::vector<std::string>& command) {
  Loop& loop = *loop_;
  InstallSignals();
  winsize size = TerminalSize();
  mirror_->Resize(size.ws_row, size.ws_col);
  bool onTerminal = ::tcgetattr(STDIN_FILENO, &savedModes.modes) == 0;
  savedModes.saved = onTerminal;
  loop.child = ::forkpty(&loop.master, nullptr, onTerminal ? &savedModes.modes : nullptr, &size);
  if (loop.child < 0) {
    std::string message =
        std::string(program_invocation_short_name) + ": cannot open a pseudo-terminal: " + std::strerror(errno) + "\n";
    WriteAll(STDERR_FILENO, message.data(), message.size());
    return 127;
  }
  if (loop.child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // Said on the session's terminal, where the user sees it.
    std::string message = std::string(program_invocation_short_name) + ": cannot start " + command[0] + ": " +
                          std::strerror(errno) + "\r\n";
    WriteAll(STDERR_FILENO, message.data(), message.size());
    ::_exit(127);
  }
  ::fcntl(loop.master, F_SETFL, ::fcntl(loop.master, F_GETFL) | O_NONBLOCK);
  ::fcntl(loop.master, F_SETFD, FD_CLOEXEC);
  MakeRaw();
  // What the terminal showed before is not known to the mirror: the session starts on a
  // clear screen, so that the two agree from the first byte.
  Show(mirror_->Clear());

  bool sessionOpen = true;
  loop.nextServe = Clock::now() + kServePeriod;
  while (sessionOpen && !loop.exitStatus && !loop.ending) {
    auto fds = loop.Descriptors(true);
    int ready = ::poll(fds.data(), fds.size(), MillisecondsUntil(loop.nextServe));
    if (ready < 0 && errno != EINTR) break;
    for (const pollfd& fd : fds) {
      if (!fd.revents) continue;
      if (fd.fd == STDIN_FILENO) loop.TakeTyped();
      else if (fd.fd == signalPipe[0]) TakeSignals();
      else if (fd.fd == loop.master) {
        if (fd.revents & POLLOUT) loop.GiveTyped();
        if (fd.revents & (POLLIN | POLLHUP | POLLERR)) sessionOpen = loop.TakeOutput(*this);
      }
    }
    loop.GiveTyped();
    loop.ServeDevices(*this, fds);
    if (loop.resizePending) loop.ApplySize(*this);
  }
  if (loop.ending) {
    loop.HangUp();
    loop.AwaitEnd(std::chrono::milliseconds(kHangUpWaitMs));
    GiveTerminal();
    return loop.exitStatus.value_or(128 + SIGHUP);
  }
  // The rest of what the session wrote, then its end.
  while (loop.master >= 0 && loop.TakeOutput(*this)) {
    pollfd fd{loop.master, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) break;
  }
  loop.Pass(*this, loop.stream.Rest());
  if (!loop.exitStatus) {
    int status = 0;
    if (::waitpid(loop.child, &status, 0) == loop.child) loop.exitStatus = ExitStatusOf(status);
  }
  RestoreModes();
  return loop.exitStatus.value_or(1);
}

int TerminalHost::rows() const { return mirror_->rows(); }
int TerminalHost::columns() const { return mirror_->columns(); }
Cell TerminalHost::Read(Position at) {
  loop_->AwaitBoundary(*this);
  return mirror_->Read(at);
}
void TerminalHost::Write(Position at, Cell cell) {
  TakeScreen();
  Show(mirror_->Draw(at, cell));
}
Position TerminalHost::cursor() {
  loop_->AwaitBoundary(*this);
  return mirror_->cursor();
}
void TerminalHost::MoveCursor(Position to) {
  TakeScreen();
  Show(mirror_->MoveCursor(to));
}
CursorShape TerminalHost::cursorShape() {
  loop_->AwaitBoundary(*this);
  return mirror_->cursorShape();
}
void TerminalHost::SetCursorShape(CursorShape shape) {
  TakeScreen();
  Show(mirror_->SetCursorShape(shape));
}
void TerminalHost::Bell() {
  loop_->AwaitBoundary(*this);
  Show("\a");
}

void TerminalHost::Say(const std::string& line) {
  if (ErrorsGoToTheTerminal()) return AppendToLog(line);
  std::string text = line + "\n";
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

void TerminalHost::Show(const std::string& bytes) {
  if (!loop_->terminalGone) WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

// The host draws with insert and origin mode off and the normal character set, whatever
// the session has left on, so that its cells land where it puts them and look as it
// writes them.
void TerminalHost::TakeScreen() {
  if (loop_->drawing) return;
  loop_->AwaitBoundary(*this);
  loop_->drawing = true;
  loop_->waitedToWrap.reset();
  if (mirror_->cursorWaitsToWrap()) loop_->waitedToWrap = mirror_->cursor();
  Show(mirror_->Send(loop_->stream.DrawingModes()));
}

// The session's modes as it left them, and its cursor where the host has put it back.
void TerminalHost::GiveBack() {
  if (!loop_->drawing) return;
  loop_->drawing = false;
  // It waits there again when the host has put it back where it waited (a line of the
  // host's own has moved it on).
  Position at = mirror_->cursor();
  if (loop_->waitedToWrap != at) return Show(mirror_->Send(loop_->stream.SessionModes(at.row, at.column)));
  std::string pen = mirror_->Pen();
  Show(mirror_->Send(loop_->stream.SessionModes(at.row, at.column, mirror_->CharacterAt(at)) + pen));
}

// The session's screen painted anew, under the host's drawing modes, which then stay as
// they were: a window that is up goes on drawing.
void TerminalHost::Repaint() {
  bool wasDrawing = loop_->drawing;
  TakeScreen();
  Show(mirror_->Repaint());
  if (!wasDrawing) GiveBack();
}

// The signals since the last look. A size change is applied by the host's loop; a stop
// gives the terminal back first, and a continue takes it again (a stop the host did not
// see, SIGSTOP, is taken as given back too: another program may have used the terminal).
void TerminalHost::TakeSignals() {
  Loop& loop = *loop_;
  bool stop = false, continued = false;
  auto take = [&] {
    unsigned char numbers[64];
    ssize_t got;
    while ((got = ::read(signalPipe[0], numbers, sizeof numbers)) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        int number = numbers[i];
        if (number == SIGWINCH) loop.resizePending = true;
        else if (number == SIGCHLD) loop.Reap();
        else if (number == SIGTSTP) stop = true;
        else if (number == SIGCONT) continued = true;
        else if (std::find(std::begin(kEndingSignals), std::end(kEndingSignals), number) != std::end(kEndingSignals))
          loop.ending = true;
        else if (loop.child > 0) ::kill(loop.child, number);
      }
    }
  };
  take();
  if (stop && !loop.ending) {
    Suspend();
    take();
    continued = true;
  }
  if (continued && !loop.ending) TakeTerminal();
}

void TerminalHost::Suspend() {
  GiveTerminal();
  StopHere();
}

// The terminal as the host found it: the session's modes that a shell does not expect
// off, its main screen back, the cooked line modes.
void TerminalHost::GiveTerminal() {
  std::string bytes = "\x1b[0m" + loop_->stream.FirstModes();
  if (mirror_->altScreen()) bytes += kLeaveOtherScreen;
  Show(bytes);
  RestoreModes();
}

// The terminal made the session's again before anything is drawn: raw, its other screen
// if it is on it, its modes, its screen painted from the mirror.
void TerminalHost::TakeTerminal() {
  Loop& loop = *loop_;
  MakeRaw();
  std::string bytes;
  if (mirror_->altScreen()) {
    bytes += kEnterOtherScreen;
    loop.mainScreenStale = true;
  }
  bytes += loop.stream.ModesSet();
  if (loop.drawing) bytes += loop.stream.DrawingModes();
  Show(bytes);
  Repaint();
}

// Keys are taken one at a time out of what the terminal has sent; what is typed behind
// the ESC that ends the wait stays the session's. A terminal that has gone, a new size and
// a signal that ends the host read as ESC: the window closes as ESC would close it.
uint16_t TerminalHost::ReadKey() {
  Loop& loop = *loop_;
  for (;;) {
    if (loop.terminalGone || loop.ending || loop.resizePending) return kEscape;
    if (size_t length = FirstKeyLength(loop.typedKeys, false)) {
      if (uint16_t code = loop.TakeKey(length)) return code;
      continue;
    }
    bool partKey = !loop.typedKeys.empty();
    auto fds = loop.Descriptors(false);
    int ready = ::poll(fds.data(), fds.size(), partKey ? kLoneEscapeWaitMs : MillisecondsUntil(loop.nextServe));
    if (ready == 0 && partKey) {
      if (uint16_t code = loop.TakeKey(FirstKeyLength(loop.typedKeys, true))) return code;
      continue;
    }
    if (ready < 0) continue;
    for (const pollfd& fd : fds) {
      if (fd.fd == signalPipe[0] && fd.revents) TakeSignals();
      if (fd.fd != STDIN_FILENO || !fd.revents) continue;
      char bytes[4096];
      ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (got <= 0) {
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) loop.LoseTerminal();
        continue;
      }
      // An ESC that came alone is the ESC key when what follows it begins a key.
      bool escapeAlone = loop.typedKeys == "\x1b";
      loop.typedKeys.append(bytes, static_cast<size_t>(got));
      if (escapeAlone && BeginsAKeyOfItsOwn(bytes[0])) {
        if (uint16_t code = loop.TakeKey(1)) return code;
      }
    }
    loop.ServeDue(fds);
  }
}

}  // namespace bios
