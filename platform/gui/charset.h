// The 8-bit character sets that program text is kept in, and their conversion to the
// Unicode text of the widgets. Each window layer chooses the set of its platform once.
#pragma once

#include <string>

#include <QString>

namespace gui {

enum class CharacterSet {
  Ansi,  // the Windows character set (code page 1252)
  Oem,   // code page 437, the DOS and OS/2 set
};

void SetCharacterSet(CharacterSet set);
CharacterSet CurrentCharacterSet();

QString ToUnicode(const std::string& text, CharacterSet set);
std::string FromUnicode(const QString& text, CharacterSet set);

// The same, in the layer's chosen set.
QString ToUnicode(const std::string& text);
std::string FromUnicode(const QString& text);

}  // namespace gui
