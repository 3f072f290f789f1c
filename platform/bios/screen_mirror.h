// The hosted session's screen, kept by the terminal-emulation library from the bytes the
// session writes, and what it takes to draw a BIOS cell over it on the real terminal.
// Every byte that the host sends to the terminal goes through here too, so the mirror
// stays what the terminal shows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios/display.h"
#include "platform/bios/terminal_encoding.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace bios {

class ScreenMirror {
 public:
  ScreenMirror(int rows, int columns);
  ~ScreenMirror();
  ScreenMirror(const ScreenMirror&) = delete;
  ScreenMirror& operator=(const ScreenMirror&) = delete;

  // Output of the session, or of the host itself.
  void Feed(const std::string& bytes);
  // The terminal's encoding (UTF-8 unless told): the session's output is read in it
  // (FeedSession), and every byte of the host's own is returned in it for the terminal.
  void UseEncoding(const TerminalEncoding& encoding) { encoding_ = encoding; }
  void FeedSession(const std::string& bytes) { Feed(encoding_.SessionToMirror(bytes)); }
  // A new size: a taller screen brings back the lines that scrolled off its top, as far
  // as they are kept, and the cursor moves down with them. A new width rewraps the main
  // screen's lines that wrapped, with those kept, as terminals that reflow do; the emulation
  // then starts anew on the rewrapped screen, with the pen, cursor and its look: true when
  // it did, and the session's modes are the caller's to give it again.
  bool Resize(int rows, int columns);
  static constexpr size_t kLinesKept = 256;
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The cell as code page 437 byte and attribute. The full cell first read since the
  // session last wrote is remembered, so that writing the same byte and attribute back
  // brings back what was there exactly (characters outside the code page, colours
  // beyond the 16, bold, underline), whatever was drawn there meanwhile.
  Cell Read(Position at);

  // The bytes that draw the cell on the terminal, then put the session's pen and cursor
  // back. The mirror has taken them in already; the caller sends them on.
  std::string Draw(Position at, Cell cell);
  std::string MoveCursor(Position to);
  std::string Clear();
  // The whole screen as the mirror holds it, its pen and cursor, for a terminal whose
  // screen no longer agrees with it (resized its own way, or used by another program
  // meanwhile). The mirror does not take these bytes in: they change nothing it holds.
  std::string Repaint() const;
  // The session shows its other screen (the one full-screen programs switch to).
  bool altScreen() const { return altScreen_; }
  std::string SetCursorShape(CursorShape shape);
  // Whether the last character written reached the end of its row and the cursor waits
  // there to wrap (as long as the terminal wraps at all); the bytes that write that
  // character again in its look, and the pen.
  bool cursorWaitsToWrap() const { return waitsToWrap_; }
  std::string CharacterAt(Position at) const;
  std::string Pen() const;
  // From the library's reports.
  void NoteDamage(int startRow, int endRow, int startColumn, int endColumn);
  void NoteCursor(Position to);
  void NoteAltScreen(bool on) { altScreen_ = on; }
  // The lines that scrolled off the top, and the library's reports of them and of rows
  // that moved.
  struct ScrolledOff;
  struct Reports;

  // Bytes of the host's own, as they are.
  std::string Send(std::string bytes) { return Emit(std::move(bytes)); }

  Position cursor() const;
  CursorShape cursorShape() const;

  // The session has written: what reads remembered may be gone.
  void ForgetReads() { remembered_.clear(); }

  // Kept from the library's reports.
  struct CursorLook {
    bool visible = true;
    bool blink = true;
    int shape = 1;  // block, underline, bar as the library numbers them
  };
  CursorLook cursorLook;

 private:
  std::string Restore() const;
  std::string Emit(std::string bytes);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int rows_ = 0, columns_ = 0;
  struct Remembered {
    Cell read;
    std::string drawing;  // the bytes that draw the full cell where it was
    bool blank;           // nothing ever written there: no character, default colours
  };
  bool BlankToLineEnd(Position at) const;
  std::map<std::pair<int, int>, Remembered> remembered_;
  Position lastCharacter_{-1, -1};
  bool waitsToWrap_ = false;
  bool altScreen_ = false;
  std::unique_ptr<ScrolledOff> scrolledOff_;
  TerminalEncoding encoding_;
  // A row's text goes on in the next row: it wrapped there.
  std::vector<bool> continues_;
  size_t scrolledSinceMove_ = 0;
  std::vector<bool> broughtBack_;  // the rows brought back by a resize, in the order they came
  void Start(int rows, int columns);
  void Reflow(int rows, int columns);
};

}  // namespace bios
