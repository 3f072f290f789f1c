// The terminal host: the program keeps the terminal it was started from and runs the
// session inside a pseudo-terminal of its own. What the session writes goes to the
// terminal unchanged and into a screen mirror; what the user types goes to the session
// unchanged. The BIOS services draw over the session's screen through the mirror.
//
// While the BIOS waits for a key (the alert window is up) the session is held: its
// output stays in the pseudo-terminal (nothing is lost; it flows on afterwards) and the
// keys go to the waiting BIOS call. A new size of the terminal, or a signal that ends the
// host, ends the wait as ESC would.
//
// The host keeps the terminal as a full-screen program does: stopped (SIGTSTP), it gives
// the terminal back as it found it; continued, it takes it again and paints the session's
// screen anew. SIGTERM, SIGINT and SIGHUP hang the session up, as a terminal that closes
// does, and the host ends with the session's status.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios/display.h"
#include "platform/bios/screen_mirror.h"

namespace bios {

class TerminalHost : public Display {
 public:
  // Typed bytes that the session has not read yet are kept up to this many; beyond it
  // they wait in the terminal.
  static constexpr size_t kTypeAhead = 64 * 1024;
  // How long a drawing waits for the session's output to leave a control string (a
  // title, a picture) before the string is cancelled and the rest of it dropped.
  static constexpr int kStringWaitMs = 250;
  // How long a session that has been hung up has to end before the host ends anyway.
  static constexpr int kHangUpWaitMs = 900;

  TerminalHost();
  ~TerminalHost() override;

  // Another device of the machine: ready runs when the descriptor can be read, in the
  // host's loop and also while the BIOS waits for a key, as interrupts keep coming then.
  void Watch(int descriptor, std::function<void()> ready);

  // Starts the command on the pseudo-terminal and passes everything through until it
  // ends. Its exit status, 128 plus the signal that ended it, or 127 when it could not
  // be started.
  int Run(const std::vector<std::string>& command);

  int rows() const override;
  int columns() const override;
  bool colour() const override { return colour_; }
  Cell Read(Position at) override;
  void Write(Position at, Cell cell) override;
  Position cursor() override;
  void MoveCursor(Position to) override;
  CursorShape cursorShape() override;
  void SetCursorShape(CursorShape shape) override;
  void Bell() override;
  uint16_t ReadKey() override;

  // A line of the resident program's own for the user. It never goes on the screen: on
  // standard error when that is not the terminal, else at the end of the program's log,
  // program.log in the vigilor folder of the user's state directory.
  void Say(const std::string& line);

 private:
  struct Loop;
  void Show(const std::string& bytes);
  void TakeScreen();
  void GiveBack();
  void Repaint();
  void TakeSignals();
  void GiveTerminal();
  void TakeTerminal();
  void Suspend();

  bool colour_ = false;
  std::unique_ptr<ScreenMirror> mirror_;
  std::unique_ptr<Loop> loop_;
};

}  // namespace bios
