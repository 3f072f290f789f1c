// Where the programs' 8-bit character sets meet the system's own encoding (the locale's,
// UTF-8 on an ordinary system): file names where the file calls touch the file system,
// and texts that come in from the command line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/dos/code_page.h"

namespace dos {

// The locale's character encoding (LC_ALL, LC_CTYPE, LANG), as the C library names it.
// A locale of plain ASCII (the C locale of a bare environment) counts as UTF-8: names
// on today's systems are UTF-8 whatever an unset locale says.
std::string SystemEncoding();

// The locale's character encoding as the C library names it, plain ASCII included
// ("ANSI_X3.4-1968" for the C locale): for a terminal, which shows what it is told.
std::string LocaleEncoding();
bool IsAsciiEncoding(const std::string& encoding);

// The characters of an 8-bit encoding (Latin-1, ...) from 0x80: U+FFFD where it has none.
// False for an encoding of no such byte (UTF-8, plain ASCII, one that iconv lacks).
bool EightBitSetOf(const std::string& encoding, std::array<char32_t, 128>& upper);

// Text in an encoding as Unicode characters, and back; false at bytes that the encoding
// does not define, or at a character that it lacks.
bool DecodeText(const std::string& text, const std::string& encoding, std::u32string& characters);
bool EncodeText(const std::u32string& characters, const std::string& encoding, std::string& text);

// Text in the system's encoding in one of the programs' sets.
struct TextConversion {
  bool ok = true;
  bool validInEncoding = true;  // false: the bytes are not text of the system's encoding
  char32_t missing = 0;         // else the first character that the set lacks
};
TextConversion SystemTextToSet(const std::string& text, CharacterSet set, std::string& converted);

// The character set that the program keeps file names in, as its user types and reads
// them. None, the default, keeps names as the system has them (the tools take their
// names from the command line). Each program's platform sets it once at start.
void KeepNamesIn(std::optional<CharacterSet> set);
std::optional<CharacterSet> NamesCharacterSet();

// A name as the program keeps it, as the system's file calls take it; false when the
// locale's encoding lacks one of its characters.
bool ToSystemName(const std::string& name, std::string& systemName);
// A name that the system gave, as the program keeps it; false when the program's set
// lacks one of its characters (or its bytes are not of the locale's encoding), since
// any stand-in would name another file.
bool FromSystemName(const std::string& systemName, std::string& name);

}  // namespace dos
