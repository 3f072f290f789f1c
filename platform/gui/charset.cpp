/*
 * Converts text character by character between the program's 8-bit set and Unicode. The set chosen
 * last, Ansi at first, serves the overloads that name none and decides whether the OEM pair must
 * also swap bytes, so choose it before converting any text.
 */
#include "platform/gui/charset.h"

#include <QList>

#include "platform/dos/system_text.h"

namespace gui {
namespace {

CharacterSet current = CharacterSet::Ansi;

}  // namespace

void SetCharacterSet(CharacterSet set) {
  current = set;
  dos::KeepNamesIn(set);
}

CharacterSet CurrentCharacterSet() { return current; }

QString ToUnicode(const std::string& text, CharacterSet set) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  // Unsigned, so that bytes from 0x80 up do not turn negative.
  for (unsigned char c : text) {
    char32_t u = dos::ToUnicode(c, set);
    result.append(QString::fromUcs4(&u, 1));
  }
  return result;
}

std::string FromUnicode(const QString& text, CharacterSet set) {
  std::string result;
  for (char32_t u : text.toUcs4()) {
    // Stays when the set lacks the character; going by UCS-4, a surrogate pair gives one "?", not
    // two.
    unsigned char byte = '?';
    dos::FromUnicode(u, set, byte);
    result.push_back(static_cast<char>(byte));
  }
  return result;
}

bool SetHolds(const QString& text, CharacterSet set) {
  unsigned char byte = 0;
  for (char32_t u : text.toUcs4()) {
    if (!dos::FromUnicode(u, set, byte)) return false;
  }
  return true;
}

// With the Ansi set, each byte is first paired with its OEM byte; OemConvertFromUnicode undoes the
// steps in reverse.
QString OemConvertToUnicode(const std::string& text) {
  if (current == CharacterSet::Oem) return ToUnicode(text, CharacterSet::Oem);
  std::string oem;
  for (unsigned char c : text) oem.push_back(static_cast<char>(dos::AnsiToOemByte(c)));
  return ToUnicode(oem, CharacterSet::Oem);
}

std::string OemConvertFromUnicode(const QString& text) {
  std::string bytes = FromUnicode(text, CharacterSet::Oem);
  if (current == CharacterSet::Oem) return bytes;
  for (char& c : bytes) c = static_cast<char>(dos::OemToAnsiByte(static_cast<unsigned char>(c)));
  return bytes;
}

QString ToUnicode(const std::string& text) { return ToUnicode(text, current); }
std::string FromUnicode(const QString& text) { return FromUnicode(text, current); }

}  // namespace gui
