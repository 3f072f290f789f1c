// The terminal host: the program keeps the terminal it was started from and runs the
// session inside a pseudo-terminal of its own. What the session writes goes to the
// terminal unchanged and into a screen mirror; what the user types goes to the session
// unchanged. The BIOS services draw over the session's screen through the mirror.
//
// While the BIOS waits for a key (the alert window is up) the session is held: its
// output stays in the pseudo-terminal (nothing is lost; it flows on afterwards), its
// size changes wait, and the keys go to the waiting BIOS call.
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
  Position cursor() const override;
  void MoveCursor(Position to) override;
  CursorShape cursorShape() const override;
  void SetCursorShape(CursorShape shape) override;
  void Bell() override;
  uint16_t ReadKey() override;

  // A line of the resident program's own for the user, on standard error: through the
  // screen, where the session's output stands between two pieces, when standard error is
  // the terminal the host draws on.
  void Say(const std::string& line);

 private:
  struct Loop;
  void Show(const std::string& bytes);
  void TakeScreen();
  void GiveBack();

  bool colour_ = false;
  std::unique_ptr<ScreenMirror> mirror_;
  std::unique_ptr<Loop> loop_;
};

}  // namespace bios
