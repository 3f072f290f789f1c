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
constexpr int kForwardedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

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
  for (int number : kForwardedSignals) sigaction(number, &action, nullptr);
  sigaction(SIGWINCH, &action, nullptr);
  sigaction(SIGCHLD, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(number, &fatal, nullptr);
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

int MillisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, kServePeriod.count()));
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

// Whether standard error is the terminal that the host draws on.
bool ErrorsGoToTheTerminal() {
  struct stat out {}, err {};
  return ::isatty(STDERR_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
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
  std::string toSession;  // typed bytes the session has not taken yet
  std::string typedKeys;  // typed while a BIOS call waits for a key, not yet read
  SessionStream stream;
  bool drawing = false;  // the host's own bytes have gone out since the session's last
  // Where the session's cursor waited to wrap when the host began to draw, if it did.
  std::optional<Position> waitedToWrap;
  bool waitingForKey = false;
  std::vector<std::string> unsaid;  // lines that came while a window waited for a key
  Clock::time_point nextServe;

  // The devices only while the session's output stands between two characters or
  // sequences: what they draw is then never read as part of one.
  std::vector<pollfd> Descriptors(bool sessionToo) const {
    std::vector<pollfd> fds;
    if (!terminalGone) fds.push_back({STDIN_FILENO, POLLIN, 0});
    fds.push_back({signalPipe[0], POLLIN, 0});
    if (sessionToo && master >= 0) {
      short events = static_cast<short>(POLLIN | (toSession.empty() ? 0 : POLLOUT));
      fds.push_back({master, events, 0});
    }
    if (stream.atBoundary())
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

  // The signals since the last look. A size change is applied by the host's loop, so it
  // waits while the session is held.
  void TakeSignals() {
    unsigned char numbers[64];
    ssize_t got;
    while ((got = ::read(signalPipe[0], numbers, sizeof numbers)) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        int number = numbers[i];
        if (number == SIGWINCH) resizePending = true;
        else if (number == SIGCHLD) Reap();
        else if (child > 0) ::kill(child, number);
      }
    }
  }

  void Reap() {
    int status = 0;
    if (child > 0 && !exitStatus && ::waitpid(child, &status, WNOHANG) == child) exitStatus = ExitStatusOf(status);
  }

  void ApplySize(TerminalHost& host) {
    resizePending = false;
    winsize size = TerminalSize();
    host.mirror_->Resize(size.ws_row, size.ws_col);
    stream.Resize(size.ws_row);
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

  void Pass(TerminalHost& host, const std::string& output) {
    if (output.empty()) return;
    host.GiveBack();
    host.mirror_->Feed(output);
    host.mirror_->ForgetReads();
    if (!terminalGone) WriteAll(STDOUT_FILENO, output.data(), output.size());
  }

  // Every device that has something, and all of them when their time has come, then the
  // session's modes back before its output goes on.
  void ServeDevices(TerminalHost& host, const std::vector<pollfd>& fds) {
    if (!stream.atBoundary()) return;
    ServeDue(fds);
    for (const std::string& line : std::exchange(unsaid, {})) host.Say(line);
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
  if (onTerminal) {
    termios raw = savedModes.modes;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  // What the terminal showed before is not known to the mirror: the session starts on a
  // clear screen, so that the two agree from the first byte.
  Show(mirror_->Clear());

  bool sessionOpen = true;
  loop.nextServe = Clock::now() + kServePeriod;
  while (sessionOpen && !loop.exitStatus) {
    auto fds = loop.Descriptors(true);
    int wait = loop.stream.atBoundary() ? MillisecondsUntil(loop.nextServe) : static_cast<int>(kServePeriod.count());
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    for (const pollfd& fd : fds) {
      if (!fd.revents) continue;
      if (fd.fd == STDIN_FILENO) loop.TakeTyped();
      else if (fd.fd == signalPipe[0]) loop.TakeSignals();
      else if (fd.fd == loop.master) {
        if (fd.revents & POLLOUT) loop.GiveTyped();
        if (fd.revents & (POLLIN | POLLHUP | POLLERR)) sessionOpen = loop.TakeOutput(*this);
      }
    }
    loop.GiveTyped();
    loop.ServeDevices(*this, fds);
    if (loop.resizePending) loop.ApplySize(*this);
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
Cell TerminalHost::Read(Position at) { return mirror_->Read(at); }
void TerminalHost::Write(Position at, Cell cell) {
  TakeScreen();
  Show(mirror_->Draw(at, cell));
}
Position TerminalHost::cursor() const { return mirror_->cursor(); }
void TerminalHost::MoveCursor(Position to) {
  TakeScreen();
  Show(mirror_->MoveCursor(to));
}
CursorShape TerminalHost::cursorShape() const { return mirror_->cursorShape(); }
void TerminalHost::SetCursorShape(CursorShape shape) {
  TakeScreen();
  Show(mirror_->SetCursorShape(shape));
}
void TerminalHost::Bell() { Show("\a"); }

// A line that comes while a window waits for a key is said once the window is gone, so
// that it is not written into the window and left beside it.
void TerminalHost::Say(const std::string& line) {
  if (loop_->waitingForKey) {
    loop_->unsaid.push_back(line);
    return;
  }
  if (!ErrorsGoToTheTerminal()) {
    std::string text = line + "\n";
    WriteAll(STDERR_FILENO, text.data(), text.size());
    return;
  }
  TakeScreen();
  Show(mirror_->WriteLine(line));
}

void TerminalHost::Show(const std::string& bytes) {
  if (!loop_->terminalGone) WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

// The host draws with insert and origin mode off and the normal character set, whatever
// the session has left on, so that its cells land where it puts them and look as it
// writes them.
void TerminalHost::TakeScreen() {
  if (loop_->drawing) return;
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

// Keys are taken one at a time out of what the terminal has sent; what is typed behind
// the ESC that ends the wait stays the session's. A terminal that has gone reads as ESC:
// nobody is there to read the window.
uint16_t TerminalHost::ReadKey() {
  Loop& loop = *loop_;
  loop.waitingForKey = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{loop.waitingForKey};
  for (;;) {
    if (loop.terminalGone) return kEscape;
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
      if (fd.fd == signalPipe[0] && fd.revents) loop.TakeSignals();
      if (fd.fd != STDIN_FILENO || !fd.revents) continue;
      char bytes[4096];
      ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0) loop.typedKeys.append(bytes, static_cast<size_t>(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN)) loop.LoseTerminal();
    }
    loop.ServeDue(fds);
  }
}

}  // namespace bios
