#include "platform/bios/session_stream.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace bios {

namespace {

constexpr unsigned char kEsc = 0x1B, kBell = 0x07, kCancel = 0x18, kSubstitute = 0x1A;
constexpr unsigned char kShiftOut = 0x0E, kShiftIn = 0x0F, kDelete = 0x7F;
constexpr char kAscii[] = "B";

bool IsControl(unsigned char byte) { return byte < 0x20; }
bool IsIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinal(unsigned char byte) { return byte >= 0x30 && byte <= 0x7E; }

// The numbers of a control sequence's parameters, 0 for one left out; sub-parameters
// (after a colon) are not looked at.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  size_t start = 0;
  for (;;) {
    size_t end = std::min(text.find(';', start), text.size());
    std::string_view field = text.substr(start, end - start);
    field = field.substr(0, field.find(':'));
    int number = 0;
    std::from_chars(field.data(), field.data() + field.size(), number);
    numbers.push_back(number);
    if (end == text.size()) return numbers;
    start = end + 1;
  }
}

int ParameterOr(const std::vector<int>& numbers, size_t index, int byDefault) {
  return index < numbers.size() && numbers[index] > 0 ? numbers[index] : byDefault;
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(std::max(row, 0) + 1) + ";" + std::to_string(std::max(column, 0) + 1) + "H";
}

}  // namespace

SessionStream::SessionStream(int rows) : rows_(rows) {}

std::string SessionStream::Take(std::string_view bytes) {
  std::string afterDropped;
  if (dropping_ != Dropping::kNothing) {
    afterDropped = Drop(bytes);
    if (dropping_ != Dropping::kNothing) return "";
    bytes = afterDropped;
  }
  size_t upTo = std::string_view::npos;
  for (size_t i = 0; i < bytes.size(); ++i) {
    Step(static_cast<unsigned char>(bytes[i]));
    if (Between()) upTo = i + 1;
  }
  std::string ready;
  if (upTo != std::string_view::npos) {
    ready = std::move(kept_);
    ready.append(bytes.substr(0, upTo));
    kept_.assign(bytes.substr(upTo));
    boundary_ = true;
  } else {
    kept_.append(bytes);
  }
  if (kept_.size() > kLongestKept) {
    ready += kept_;
    kept_.clear();
    boundary_ = false;
  }
  return ready;
}

std::string SessionStream::Rest() {
  std::string rest = std::move(kept_);
  kept_.clear();
  return rest;
}

void SessionStream::Resize(int rows) {
  rows_ = rows;
  modes_.top = 0;
  modes_.left = 0;
  modes_.bottom = -1;
}

// A cancel ends any string or sequence without carrying it out, and a string terminator
// after it ends a string on a terminal that takes the cancel as part of the string (as
// tmux does with device control strings); on the others it stands alone and does nothing.
// What was kept of it is dropped, and so is what is still to come of it.
std::string SessionStream::Cancel() {
  if (boundary_) return "";
  if (state_ == State::kString) dropping_ = Dropping::kString;
  else if (state_ == State::kStringEscape) dropping_ = Dropping::kStringEscape;
  else if (state_ != State::kGround) dropping_ = Dropping::kSequence;
  if (dropping_ == Dropping::kSequence) deviceString_ = false;
  state_ = State::kGround;
  utf8Left_ = 0;
  singleShift_ = false;
  kept_.clear();
  boundary_ = true;
  return "\x18\x1b\\";
}

// The rest of a cancelled string or sequence, up to and with its end; what follows it.
std::string SessionStream::Drop(std::string_view bytes) {
  auto after = [&](size_t i) { return std::string(bytes.substr(i)); };
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    Dropping was = dropping_;
    dropping_ = Dropping::kNothing;
    bool inDeviceString = deviceString_ && (was == Dropping::kString || was == Dropping::kStringEscape);
    if ((byte == kCancel || byte == kSubstitute) && !inDeviceString) return after(i + 1);
    switch (was) {
      case Dropping::kSequence:
        if (byte == kEsc) return after(i);
        if (byte >= 0x40 && byte <= 0x7E) return after(i + 1);
        break;
      case Dropping::kString:
        if (byte == kBell && !inDeviceString) return after(i + 1);
        if (byte == kEsc) was = Dropping::kStringEscape;
        break;
      case Dropping::kStringEscape:
        // ESC \ ends the string; ESC and anything else begins a sequence after it, except
        // in a device control string, which goes on.
        if (byte == '\\') return after(i + 1);
        if (!inDeviceString) return "\x1b" + after(i);
        was = byte == kEsc ? Dropping::kStringEscape : Dropping::kString;
        break;
      case Dropping::kNothing: return after(i);
    }
    dropping_ = was;
  }
  return "";
}

namespace {

// The private modes that are set when a terminal starts: wrapping, key repeat, the cursor shown.
bool SetAtFirst(int mode) { return mode == 7 || mode == 8 || mode == 25; }

std::string PrivateMode(int mode, bool set) { return "\x1b[?" + std::to_string(mode) + (set ? "h" : "l"); }

}  // namespace

std::string SessionStream::FirstModes() const {
  std::string bytes;
  for (const auto& [mode, set] : privateModes_)
    if (set != SetAtFirst(mode)) bytes += PrivateMode(mode, SetAtFirst(mode));
  if (keypadApplication_) bytes += "\x1b>";
  if (modes_.top > 0 || modes_.bottom >= 0) bytes += "\x1b[r";
  return bytes + DrawingModes();
}

// The margins first: setting them moves the cursor, which the caller puts in its place.
std::string SessionStream::ModesSet() const {
  std::string bytes;
  if (modes_.top > 0 || modes_.bottom >= 0)
    bytes += "\x1b[" + std::to_string(modes_.top + 1) + ";" +
             (modes_.bottom >= 0 ? std::to_string(modes_.bottom + 1) : "") + "r";
  for (const auto& [mode, set] : privateModes_) bytes += PrivateMode(mode, set);
  if (keypadApplication_) bytes += "\x1b=";
  return bytes;
}

std::string SessionStream::DrawingModes() const {
  std::string bytes;
  if (modes_.insert) bytes += "\x1b[4l";
  if (modes_.origin) bytes += "\x1b[?6l";
  if (modes_.inUse != 0) bytes += "\x0f";
  if (modes_.g0 != kAscii) bytes += "\x1b(B";
  return bytes;
}

// Origin mode is set before the cursor is placed: setting it moves the cursor to the
// margins' corner, and the place is then counted from there. A character written again is
// written before insert mode and the character sets come back, which leave the cursor
// where it is.
std::string SessionStream::SessionModes(int row, int column, const std::string& characterWaitingToWrap) const {
  std::string bytes;
  if (modes_.origin) {
    bytes += "\x1b[?6h" + CursorTo(row - modes_.top, column - (modes_.leftRightMargins ? modes_.left : 0));
  } else {
    bytes += CursorTo(row, column);
  }
  if (modes_.autowrap) bytes += characterWaitingToWrap;
  if (modes_.g0 != kAscii) bytes += "\x1b(" + modes_.g0;
  static const char* const kLockingShifts[] = {"", "\x0e", "\x1bn", "\x1bo"};
  bytes += kLockingShifts[modes_.inUse];
  if (modes_.insert) bytes += "\x1b[4h";
  return bytes;
}

// The state machine of the terminals' parsers: a cancel or substitute ends any sequence,
// ESC begins one (or, inside a control string, may end it), controls inside a sequence
// act and leave it going on.
void SessionStream::Step(unsigned char byte) {
  bool inString = state_ == State::kString || state_ == State::kStringEscape;
  if (byte == kCancel || byte == kSubstitute) {
    if (inString && deviceString_) return;
    state_ = State::kGround;
    utf8Left_ = 0;
    return;
  }
  if (byte == kEsc) {
    bool stays = state_ == State::kString || (state_ == State::kStringEscape && deviceString_);
    state_ = stays ? State::kStringEscape : State::kEscape;
    if (state_ == State::kEscape) sequence_.clear();
    utf8Left_ = 0;
    return;
  }
  switch (state_) {
    case State::kGround: return Ground(byte);
    case State::kEscape: return Escape(byte);
    case State::kEscapeIntermediate:
      if (IsControl(byte)) return Ground(byte);
      if (IsIntermediate(byte)) sequence_ += static_cast<char>(byte);
      else if (IsFinal(byte)) EscapeDone(byte);
      return;
    case State::kCsi:
      if (IsControl(byte)) return Ground(byte);
      if (byte >= 0x20 && byte <= 0x3F) sequence_ += static_cast<char>(byte);
      else if (byte >= 0x40 && byte <= 0x7E) CsiDone(byte);
      return;
    case State::kString:
      if (byte == kBell && !deviceString_) state_ = State::kGround;
      return;
    case State::kStringEscape:
      // ESC \ ends the string; ESC and anything else ends it too and begins a sequence,
      // except in a device control string, which goes on.
      if (byte != '\\' && deviceString_) {
        state_ = State::kString;
        return;
      }
      state_ = State::kEscape;
      sequence_.clear();
      if (byte == '\\') state_ = State::kGround;
      else Escape(byte);
      return;
  }
}

// Characters and the controls that act on their own. A control inside a character of
// several bytes breaks it off.
void SessionStream::Ground(unsigned char byte) {
  if (IsControl(byte)) {
    if (state_ == State::kGround) utf8Left_ = 0;
    if (byte == kShiftOut) modes_.inUse = 1;
    if (byte == kShiftIn) modes_.inUse = 0;
    return;
  }
  if (byte < 0x80) {
    utf8Left_ = 0;
    if (byte != kDelete) singleShift_ = false;
    return;
  }
  if (byte < 0xC0) {
    if (utf8Left_ > 0 && --utf8Left_ == 0) singleShift_ = false;
    return;
  }
  utf8Left_ = byte >= 0xC2 && byte <= 0xDF ? 1 : byte >= 0xE0 && byte <= 0xEF ? 2 : byte >= 0xF0 && byte <= 0xF4 ? 3 : 0;
}

void SessionStream::Escape(unsigned char byte) {
  if (IsControl(byte)) return Ground(byte);
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_' || byte == 'k') {
    // ESC k: the title string of terminal multiplexers, which take everything up to its
    // end; a terminal without it shows the title as text, held back or not.
    state_ = State::kString;
    deviceString_ = byte == 'P';
  } else if (IsIntermediate(byte)) {
    sequence_ += static_cast<char>(byte);
    state_ = State::kEscapeIntermediate;
  } else if (IsFinal(byte)) {
    EscapeDone(byte);
  }
}

void SessionStream::EscapeDone(unsigned char final) {
  state_ = State::kGround;
  if (!sequence_.empty()) {
    if (sequence_[0] == '(') modes_.g0 = sequence_.substr(1) + static_cast<char>(final);
    if (sequence_ == "#" && final == '8') modes_.top = modes_.left = 0;  // the alignment test
    return;
  }
  switch (final) {
    case 'c': return Reset();
    case '7': return SaveCursor();
    case '8': return RestoreCursor();
    case 'n': modes_.inUse = 2; return;
    case 'o': modes_.inUse = 3; return;
    case 'N':
    case 'O': singleShift_ = true; return;
    case '=': keypadApplication_ = true; return;
    case '>': keypadApplication_ = false; return;
    default: return;
  }
}

void SessionStream::CsiDone(unsigned char final) {
  state_ = State::kGround;
  std::string_view body = sequence_;
  char marker = !body.empty() && body[0] >= 0x3C && body[0] <= 0x3F ? body[0] : 0;
  if (marker) body.remove_prefix(1);
  size_t intermediates = body.find_first_of(" !\"#$%&'()*+,-./");
  std::string_view after = intermediates == std::string_view::npos ? "" : body.substr(intermediates);
  body = body.substr(0, intermediates);
  if (after == "!" && final == 'p' && !marker) {  // soft reset
    modes_ = Modes{.leftRightMargins = modes_.leftRightMargins};
    saved_ = {};
    for (int mode : {1, 6, 7, 25}) privateModes_.erase(mode);
    keypadApplication_ = false;
    return;
  }
  if (!after.empty()) return;
  std::vector<int> numbers = Parameters(body);
  if (final == 'h' || final == 'l') {
    if (marker == '?' || marker == 0) SetModes(final == 'h');
    return;
  }
  if (marker) return;
  if (final == 'r') {
    int top = ParameterOr(numbers, 0, 1) - 1, bottom = std::min(ParameterOr(numbers, 1, rows_), rows_) - 1;
    if (top < bottom) {
      modes_.top = top;
      modes_.bottom = bottom == rows_ - 1 ? -1 : bottom;
    }
  } else if (final == 's' && modes_.leftRightMargins) {
    int left = ParameterOr(numbers, 0, 1) - 1, right = ParameterOr(numbers, 1, 0) - 1;
    if (right < 0 || left < right) modes_.left = left;
  } else if (final == 's' && body.empty()) {
    SaveCursor();
  } else if (final == 'u' && body.empty()) {
    RestoreCursor();
  }
}

// Set (h) or reset (l) of the modes in sequence_: insert mode (4), and with the private
// marker origin mode (6), the left and right margins (69) and the two ways of saving the
// cursor with the screen switch (1048, 1049).
void SessionStream::SetModes(bool set) {
  bool isPrivate = !sequence_.empty() && sequence_[0] == '?';
  std::string_view body = sequence_;
  if (isPrivate) body.remove_prefix(1);
  for (int mode : Parameters(body)) {
    if (!isPrivate) {
      if (mode == 4) modes_.insert = set;
      continue;
    }
    if (mode == 6) modes_.origin = set;
    if (mode == 7) modes_.autowrap = set;
    if (mode == 69) {
      modes_.leftRightMargins = set;
      if (!set) modes_.left = 0;
    }
    if (mode == 1048 || mode == 1049) set ? SaveCursor() : RestoreCursor();
    // The screen switches are the mirror's to know.
    if (mode != 47 && mode != 1047 && mode != 1048 && mode != 1049) privateModes_[mode] = set;
  }
}

void SessionStream::SaveCursor() { saved_ = {modes_.origin, modes_.g0, modes_.inUse}; }

void SessionStream::RestoreCursor() {
  modes_.origin = saved_.origin;
  modes_.g0 = saved_.g0;
  modes_.inUse = saved_.inUse;
}

void SessionStream::Reset() {
  modes_ = Modes{};
  saved_ = {};
  privateModes_.clear();
  keypadApplication_ = false;
  deviceString_ = false;
  singleShift_ = false;
}

bool SessionStream::Between() const { return state_ == State::kGround && utf8Left_ == 0 && !singleShift_; }

}  // namespace bios
