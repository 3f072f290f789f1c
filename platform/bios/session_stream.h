// The session's output read as a terminal reads it, for the host that draws between two
// pieces of it: where the output stands (between two characters and sequences, or inside
// one) and the modes it has left on that change where and how the host's own bytes land:
// insert mode, origin mode with its margins, and the character set in use.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace bios {

class SessionStream {
 public:
  // A control string (a title, a clipboard or picture string) is kept back until it ends
  // only up to this size; a longer one goes on as it comes, and the output is then inside
  // it until it ends.
  static constexpr size_t kLongestKept = 64 * 1024;

  explicit SessionStream(int rows = 25);

  // What of the session's output may go to the terminal now: everything up to the last
  // place between two characters or sequences. The rest is kept and comes first next time.
  std::string Take(std::string_view bytes);

  // What is kept when the session's output ends: it goes out as it is.
  std::string Rest();

  // The output given out so far ends between two characters or sequences: the host's own
  // bytes are not read as part of one.
  bool atBoundary() const { return boundary_; }

  // A new screen size: the terminal puts the margins back to the whole screen.
  void Resize(int rows);

  // The host must draw now although the output stands inside a control string or
  // sequence: the bytes that cancel it on the terminal (and in the mirror). The rest of
  // the cancelled string is then dropped up to its end, so that it is never shown as text.
  std::string Cancel();

  // The modes the session has set that a terminal given to another program loses (the
  // keys' modes, mouse and paste reports, the margins): the bytes that put a terminal in
  // its first state back, and those that set the session's again.
  std::string FirstModes() const;
  std::string ModesSet() const;

  // The bytes that set the modes the host draws under (insert and origin mode off, the
  // normal character set in use), and those that put the session's back afterwards with
  // the cursor at the row and column (counted from 0 on the whole screen).
  // characterWaitingToWrap: the bytes that write the character before the cursor again,
  // when the cursor waited behind it at the end of its row, so that it waits there again.
  std::string DrawingModes() const;
  std::string SessionModes(int row, int column, const std::string& characterWaitingToWrap = "") const;

  struct Modes {
    bool insert = false;
    bool origin = false;
    bool leftRightMargins = false;
    bool autowrap = true;
    int top = 0, left = 0;  // the margins that origin mode counts from
    int bottom = -1;        // the bottom margin, -1 for the screen's last row
    std::string g0 = "B";   // what designates the set in G0: ASCII
    int inUse = 0;          // G0 to G3, the set that plain bytes are drawn from
    bool operator==(const Modes&) const = default;
  };
  const Modes& modes() const { return modes_; }

 private:
  enum class State { kGround, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  enum class Dropping { kNothing, kSequence, kString, kStringEscape };

  void Step(unsigned char byte);
  void Ground(unsigned char byte);
  void Escape(unsigned char byte);
  void EscapeDone(unsigned char final);
  void CsiDone(unsigned char final);
  void SetModes(bool set);
  void SaveCursor();
  void RestoreCursor();
  void Reset();
  bool Between() const;
  std::string Drop(std::string_view bytes);

  State state_ = State::kGround;
  std::string sequence_;  // the bytes of the escape or control sequence being read
  int utf8Left_ = 0;      // continuation bytes still to come of a character
  bool singleShift_ = false;
  // The string is a device control string: only ESC \ ends it, as tmux reads one (a bell,
  // a cancel or another sequence's ESC are part of it there).
  bool deviceString_ = false;
  int rows_;
  Modes modes_;
  // What saving the cursor keeps of the modes, as the terminal keeps it.
  struct Saved {
    bool origin = false;
    std::string g0 = "B";
    int inUse = 0;
  } saved_;

  // The private modes the session has set or reset (the screen switches aside), by
  // number, and the keypad's application mode.
  std::map<int, bool> privateModes_;
  bool keypadApplication_ = false;

  Dropping dropping_ = Dropping::kNothing;
  std::string kept_;
  bool boundary_ = true;
};

}  // namespace bios
