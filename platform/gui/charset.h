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

// The same, in the layer's chosen set.
QString ToUnicode(const std::string& text);
std::string FromUnicode(const QString& text);

}  // namespace gui
