#include "platform/tv/key_decoder.h"

#include <cctype>
#include <algorithm>
#include <vector>

#include "platform/tv/screen.h"

namespace tv {
namespace {

constexpr char kEsc = '\x1b';

// The key codes of Alt, Ctrl and Shift in the kitty keyboard protocol.
constexpr int kKittyLeftShift = 57441, kKittyLeftAlt = 57443, kKittyRightAlt = 57449;
constexpr int kKittyLastModifier = 57454;

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

Modifiers ModifiersOf(int field) {
  Modifiers m;
  if (field <= 1) return m;
  int bits = field - 1;
  m.shift = bits & 1;
  m.alt = bits & 2;
  m.ctrl = bits & 4;
  return m;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// A decimal field of a sequence; absurdly long ones are held at a limit instead of
// overflowing, and a field that is not a number gives the fallback.
int Number(const std::string& text, int fallback) {
  constexpr int kLimit = 0x10FFFF;  // the largest character code; no field needs more
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return fallback;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = std::min(kLimit, value * 10 + (c - '0'));
  }
  return value;
}

// Keys with a fixed code whether modified or not, by the number of "CSI n ~".
ushort TildeKey(int n, const Modifiers& m) {
  switch (n) {
    case 1: case 7: return m.ctrl ? kbCtrlHome : kbHome;
    case 2: return kbIns;
    case 3: return kbDel;
    case 4: case 8: return m.ctrl ? kbCtrlEnd : kbEnd;
    case 5: return m.ctrl ? kbCtrlPgUp : kbPgUp;
    case 6: return m.ctrl ? kbCtrlPgDn : kbPgDn;
    case 11: return kbF1;
    case 12: return kbF2;
    case 13: return kbF3;
    case 14: return kbF4;
    case 15: return kbF5;
    case 17: return kbF6;
    case 18: return kbF7;
    case 19: return kbF8;
    case 20: return kbF9;
    case 21: return kbF10;
    default: return kbNoKey;
  }
}

// Keys named by the final letter of "CSI 1;m X" or "SS3 X".
ushort LetterKey(char final, const Modifiers& m) {
  switch (final) {
    case 'A': return kbUp;
    case 'B': return kbDown;
    case 'C': return m.ctrl ? kbCtrlRight : kbRight;
    case 'D': return m.ctrl ? kbCtrlLeft : kbLeft;
    case 'H': return m.ctrl ? kbCtrlHome : kbHome;
    case 'F': return m.ctrl ? kbCtrlEnd : kbEnd;
    case 'P': return kbF1;
    case 'Q': return kbF2;
    case 'R': return kbF3;
    case 'S': return kbF4;
    case 'Z': return kbShiftTab;
    default: return kbNoKey;
  }
}

// A character typed with its modifiers as a key code.
ushort CharacterKey(char32_t code, const Modifiers& m) {
  if (m.alt && !m.ctrl && code < 0x80) {
    if (ushort alt = altCode(static_cast<char>(code))) return alt;
  }
  if (m.ctrl && code < 0x80 && std::isalpha(static_cast<int>(code))) {
    return static_cast<ushort>(std::toupper(static_cast<int>(code)) - '@');
  }
  switch (code) {
    case 13: return kbEnter;
    case 9: return m.shift ? kbShiftTab : kbTab;
    case 27: return kbEsc;
    case 8: case 127: return kbBack;
    default: break;
  }
  std::uint8_t byte = unicodeToCp437(code);
  return byte ? charKey(byte) : kbNoKey;
}

// A character typed that code page 437 lacks: not a number of the private ranges, where the
// kitty protocol names keys rather than characters.
bool LacksInCodePage(char32_t code, ushort key) {
  bool privateUse = (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
  return key == kbNoKey && code >= 0x80 && !privateUse;
}

KeyReport KeyPress(ushort keyCode) {
  KeyReport r;
  r.fromKeyboard = true;
  if (keyCode != kbNoKey) r.event = TEvent::key(keyCode);
  return r;
}

// Length of a UTF-8 character by its first byte (1 for a stray byte).
std::size_t Utf8Length(unsigned char first) {
  if (first >= 0xF0) return 4;
  if (first >= 0xE0) return 3;
  if (first >= 0xC0) return 2;
  return 1;
}

char32_t DecodeUtf8(const std::string& bytes) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
  switch (bytes.size()) {
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return b(0);
  }
}


// An SGR mouse report: "b;x;y" then M (pressed or moved) or m (released).
bool DecodeMouse(const std::string& fields, bool released, KeyReport& report) {
  std::vector<std::string> f = Split(fields, ';');
  if (f.size() != 3) return false;
  int b = Number(f[0], 0), x = Number(f[1], 0) - 1, y = Number(f[2], 0) - 1;
  if (x < 0 || y < 0) return false;  // cells count from 1: anything else is noise
  TPoint where{x, y};
  if (b & 64) {  // the wheel scrolls like the arrow keys
    report.event = TEvent::key((b & 1) ? kbDown : kbUp);
    return true;
  }
  uchar buttons = (b & 3) == 0 ? mbLeftButton : (b & 3) == 2 ? mbRightButton : 0;
  if (released) report.event = TEvent::mouseEvent(evMouseUp, where, 0);
  else if (b & 32) report.event = TEvent::mouseEvent(evMouseMove, where, buttons);
  else report.event = TEvent::mouseEvent(evMouseDown, where, buttons);
  return buttons != 0 || released || (b & 32);
}
}  // namespace

std::size_t TKeyDecoder::textLength(unsigned char first) const { return eightBit_ ? 1 : Utf8Length(first); }

char32_t TKeyDecoder::textCode(const std::string& bytes) const {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (eightBit_) return first < 0x80 ? first : (*eightBit_)[first - 0x80];
  return bytes.size() == 1 ? first : DecodeUtf8(bytes);
}

std::size_t TKeyDecoder::sequenceLength() const {
  // buffer_[0] is Esc.
  if (buffer_.size() < 2) return 0;
  char second = buffer_[1];
  if (second == '[') {
    if (buffer_.size() >= 3 && buffer_[2] == '[') {  // Linux console F1..F5: ESC [ [ A
      return buffer_.size() >= 4 ? 4 : 0;
    }
    for (std::size_t i = 2; i < buffer_.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(buffer_[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1;
      if (c < 0x20) return i;  // broken sequence: stop before the control character
    }
    return 0;
  }
  if (second == 'O') return buffer_.size() >= 3 ? 3 : 0;
  if (second == kEsc) return 1;  // Esc followed by another sequence: Esc alone first
  return 2 + (textLength(static_cast<unsigned char>(second)) - 1) <= buffer_.size()
             ? 1 + textLength(static_cast<unsigned char>(second))
             : 0;
}

bool TKeyDecoder::incomplete() const {
  if (buffer_.empty()) return false;
  if (buffer_[0] == kEsc) return sequenceLength() == 0;
  return textLength(static_cast<unsigned char>(buffer_[0])) > buffer_.size();
}

bool TKeyDecoder::next(KeyReport& report, bool final) {
  while (!buffer_.empty()) {
    report = KeyReport{};
    if (buffer_[0] != kEsc) {
      if (textLength(static_cast<unsigned char>(buffer_[0])) > buffer_.size() && !final) return false;
      if (decodeText(report)) return true;
      continue;
    }
    std::size_t length = sequenceLength();
    if (length == 0) {
      if (!final) return false;
      length = buffer_.size() == 1 ? 1 : buffer_.size();
      if (buffer_.size() > 1) {  // an unfinished sequence: drop it
        buffer_.clear();
        continue;
      }
    }
    std::string sequence = buffer_.substr(0, length);
    buffer_.erase(0, length);
    if (decodeSequence(sequence, report)) return true;
  }
  return false;
}

bool TKeyDecoder::decodeText(KeyReport& report) {
  std::size_t length = std::min(textLength(static_cast<unsigned char>(buffer_[0])), buffer_.size());
  std::string bytes = buffer_.substr(0, length);
  buffer_.erase(0, length);
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  char32_t code = textCode(bytes);
  if (length == 1 && first < 0x20 && first != 13 && first != 9 && first != 8 && first != 27) {
    report = KeyPress(first);  // Ctrl with a letter
    return true;
  }
  report = KeyPress(CharacterKey(code, Modifiers{}));
  report.notInCodePage = LacksInCodePage(code, report.event.keyDown.keyCode);
  return report.event.what != evNothing || report.notInCodePage;
}

bool TKeyDecoder::decodeSequence(const std::string& s, KeyReport& report) {
  if (s == "\x1b") {
    report = KeyPress(kbEsc);
    return true;
  }
  char second = s[1];
  if (second == '[' && s.size() == 4 && s[2] == '[') {  // Linux console F1..F5
    static const ushort keys[] = {kbF1, kbF2, kbF3, kbF4, kbF5};
    int i = s[3] - 'A';
    if (i < 0 || i > 4) return false;
    report = KeyPress(keys[i]);
    return true;
  }
  if (second == '[') return decodeCsi(s.substr(2, s.size() - 3), s.back(), report);
  if (second == 'O') {
    report = KeyPress(LetterKey(s[2], Modifiers{}));
    return report.event.what != evNothing;
  }
  // Esc and a character: Alt with that key.
  std::string rest = s.substr(1);
  char32_t code = textCode(rest);
  Modifiers alt;
  alt.alt = true;
  if (code == 0x7F || code == 8) {
    report = KeyPress(kbBack);
    return true;
  }
  report = KeyPress(CharacterKey(code, alt));
  return report.event.what != evNothing;
}

bool TKeyDecoder::decodeCsi(const std::string& body, char final, KeyReport& report) {
  if (!body.empty() && body[0] == '<' && (final == 'M' || final == 'm')) {
    return DecodeMouse(body.substr(1), final == 'm', report);
  }
  if (!body.empty() && body[0] == '?') {  // answers to the queries at start-up
    if (final == 'u') kittyAnswered_ = true;
    if (final == 'c') daAnswered_ = true;
    return false;
  }
  std::vector<std::string> fields = Split(body, ';');
  std::vector<std::string> keyParts = Split(fields[0], ':');
  int number = Number(keyParts[0], 1);
  std::vector<std::string> modParts = fields.size() > 1 ? Split(fields[1], ':') : std::vector<std::string>{};
  Modifiers m = ModifiersOf(modParts.empty() ? 1 : Number(modParts[0], 1));
  int eventType = modParts.size() > 1 ? Number(modParts[1], 1) : 1;
  bool release = eventType == 3;

  report.fromKeyboard = true;
  report.altHeld = m.alt;
  if (final == 'u') {
    if (number >= kKittyLeftShift && number <= kKittyLastModifier) {
      if (number == kKittyLeftAlt || number == kKittyRightAlt) report.altHeld = !release;
      return true;  // a modifier alone: only the shift state changes
    }
    if (release) return true;
    char32_t code = static_cast<char32_t>(number);
    if (fields.size() > 2 && !m.alt && !m.ctrl) {  // the text the key produced
      code = static_cast<char32_t>(Number(Split(fields[2], ':')[0], number));
    } else if (m.shift && code < 0x80 && std::isalpha(static_cast<int>(code))) {
      code = static_cast<char32_t>(std::toupper(static_cast<int>(code)));
    }
    ushort key = CharacterKey(code, m);
    if (key != kbNoKey) report.event = TEvent::key(key);
    report.notInCodePage = LacksInCodePage(code, key);
    return true;
  }
  if (release) return true;
  ushort key = final == '~' ? TildeKey(number, m) : LetterKey(final, m);
  if (key == kbTab && m.shift) key = kbShiftTab;
  if (key != kbNoKey) report.event = TEvent::key(key);
  return true;
}

}  // namespace tv
