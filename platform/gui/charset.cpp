#include "platform/gui/charset.h"

#include <array>

#include <QList>

#include "platform/dos/code_page.h"

namespace gui {
namespace {

CharacterSet current = CharacterSet::Ansi;

// Code page 1252 from 0x80 to 0x9F; the five unused positions keep their C1 code.
constexpr std::array<char16_t, 32> kAnsiC1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t AnsiToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kAnsiC1[c - 0x80];
  return c;  // the rest of the set is Latin-1
}

unsigned char UnicodeToAnsi(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (unsigned i = 0; i < kAnsiC1.size(); ++i) {
    if (kAnsiC1[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return '?';
}

// Text below 0x20 (tabs, line ends) passes through unchanged in both sets.
char32_t ByteToUnicode(unsigned char c, CharacterSet set) {
  if (c < 0x20) return c;
  return set == CharacterSet::Ansi ? AnsiToUnicode(c) : dos::OemToUnicode(c);
}

}  // namespace

void SetCharacterSet(CharacterSet set) { current = set; }
CharacterSet CurrentCharacterSet() { return current; }

QString ToUnicode(const std::string& text, CharacterSet set) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (unsigned char c : text) {
    char32_t u = ByteToUnicode(c, set);
    result.append(QString::fromUcs4(&u, 1));
  }
  return result;
}

std::string FromUnicode(const QString& text, CharacterSet set) {
  std::string result;
  for (char32_t u : text.toUcs4()) {
    result.push_back(static_cast<char>(set == CharacterSet::Ansi ? UnicodeToAnsi(u)
                                                                 : dos::UnicodeToOem(u)));
  }
  return result;
}

QString ToUnicode(const std::string& text) { return ToUnicode(text, current); }
std::string FromUnicode(const QString& text) { return FromUnicode(text, current); }

}  // namespace gui
