// Code page 437, the OEM character set that all text inside the programs is kept in,
// and its mapping to Unicode at the boundaries (terminal, windows, typed input).
#pragma once

#include <string>

namespace dos {

// The Unicode character that an OEM byte stands for (0x00 to 0x1F and 0x7F as the
// graphic symbols that the PC's screen shows for them).
char32_t OemToUnicode(unsigned char oem);

// The OEM byte for a Unicode character; characters the code page lacks give '?'.
// Control characters below 0x20 stay what they are.
unsigned char UnicodeToOem(char32_t character);

// The character a text screen shows for a cell's byte: OemToUnicode, with a blank for 0.
char32_t OemGlyph(unsigned char oem);

// UTF-8 text (a terminal's, a command line's) in code page 437; bytes that form no UTF-8
// sequence stay as they are.
std::string Utf8ToOem(const std::string& text);

// UTF-8 text as Unicode characters; false when a byte forms no UTF-8 sequence.
bool DecodeUtf8(const std::string& text, std::u32string& characters);

// One Unicode character as UTF-8, appended to out.
void AppendUtf8(std::string& out, char32_t character);

// Code page 437 text as UTF-8, for a terminal.
std::string OemToUtf8(const std::string& text);

// The two 8-bit character sets that program text is kept in.
enum class CharacterSet {
  Oem,   // code page 437, the DOS and OS/2 set
  Ansi,  // the Windows character set (code page 1252)
};

// The name of a set, for messages: "code page 437", "the Windows character set".
const char* NameOf(CharacterSet set);

// The Unicode character of a byte of text in a set. Bytes below 0x20 (tabs, line ends)
// stay what they are; the five unused places of the Windows set keep their C1 codes, so
// that every byte stands for a character of its own.
char32_t ToUnicode(unsigned char byte, CharacterSet set);

// The byte that stands for a Unicode character in a set, the opposite of ToUnicode;
// false when the set lacks the character.
bool FromUnicode(char32_t character, CharacterSet set, unsigned char& byte);

// The conversion between the two sets that the Windows layer's AnsiToOem and OemToAnsi
// make. A character that both sets hold keeps its meaning; the bytes of the Windows set
// whose characters the OEM set lacks stand, in order, for the OEM characters that the
// Windows set lacks (the box drawings, the Greek letters, 0x7F's house). Each way is a
// one-to-one map of the 256 bytes, so OEM text survives the way there and back, and an
// edit that shows its Windows bytes through this map can show and take every OEM character.
unsigned char AnsiToOemByte(unsigned char ansi);
unsigned char OemToAnsiByte(unsigned char oem);

}  // namespace dos
