// The 8-bit character set that program text is kept in, and its conversion to the
// Unicode text of the widgets. Each window layer chooses the set of its platform once;
// the program's file names are kept in the same set.
#pragma once

#include <string>

#include <QString>

#include "platform/dos/code_page.h"

namespace gui {

using CharacterSet = dos::CharacterSet;

void SetCharacterSet(CharacterSet set);
CharacterSet CurrentCharacterSet();

QString ToUnicode(const std::string& text, CharacterSet set);
// Characters the set lacks become '?'.
std::string FromUnicode(const QString& text, CharacterSet set);
// Whether every character of a text has its place in the set.
bool SetHolds(const QString& text, CharacterSet set);

// The text of an edit whose text the program passes on into the OEM set (`kOemConvert`).
// Where the program keeps the Windows set, its bytes are read through the pairing of the
// Windows layer's AnsiToOem (dos::AnsiToOemByte), so that such an edit shows and takes
// every character of the OEM set and gives back the bytes it was given.
QString OemConvertToUnicode(const std::string& text);
std::string OemConvertFromUnicode(const QString& text);

// The same, in the layer's chosen set.
QString ToUnicode(const std::string& text);
std::string FromUnicode(const QString& text);

}  // namespace gui
