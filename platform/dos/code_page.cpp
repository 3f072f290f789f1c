#include "platform/dos/code_page.h"

#include <array>
#include <string>

namespace dos {
namespace {

constexpr char32_t kHouse = 0x2302;  // the glyph of 0x7F

// The PC's glyphs for the control codes 0x01 to 0x1F (0x00 shows as a blank).
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// 0x80 to 0xFF.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The Windows set from 0x80 to 0x9F; the five unused positions keep their C1 code. The
// rest of the set is Latin-1.
constexpr std::array<char32_t, 32> kAnsiC1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The place of a character in a table of 0x80 + i; false when it is not there.
template <std::size_t N>
bool PlaceIn(const std::array<char32_t, N>& table, char32_t character, unsigned char& byte) {
  // The index gives the byte: U+00E9 stands at 2 in the upper half, so it becomes 0x82. On a miss
  // the byte is left untouched, which UnicodeToOem relies on for its '?'.
  for (unsigned i = 0; i < table.size(); ++i) {
    if (table[i] == character) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

// The length of the UTF-8 sequence that a byte begins, 0 when it begins none of two bytes
// or more.
std::size_t SequenceLength(unsigned char lead) {
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past U+10FFFF,
  // so they count as no lead, like ASCII and continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character of a well-formed sequence at `at`; false for a broken, overlong or
// surrogate one.
bool DecodeSequence(const std::string& text, std::size_t at, std::size_t length,
                    char32_t& character) {
  // Indexed by sequence length: the smallest character that needs that many bytes. Anything lower
  // is overlong.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (at + length > text.size()) return false;
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // E2 82 AC runs through 0x2 and 0x82 to 0x20AC.
  character = static_cast<unsigned char>(text[at]) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    character = character << 6 | (next & 0x3F);
  }
  bool surrogate = character >= 0xD800 && character <= 0xDFFF;
  // E0 80 80 fails as overlong (0 is below 0x800), ED A0 80 as the surrogate 0xD800, and F4 90 80
  // 80 as 0x110000. The output character has been written even then, so callers use it only on
  // true.
  return character >= kSmallest[length] && character <= 0x10FFFF && !surrogate;
}

}  // namespace

char32_t OemToUnicode(unsigned char oem) {
  if (oem < 0x20) return kControlGlyphs[oem];
  if (oem == 0x7F) return kHouse;
  if (oem < 0x80) return oem;
  return kUpperHalf[oem - 0x80];
}

char32_t OemGlyph(unsigned char oem) { return oem ? OemToUnicode(oem) : U' '; }

// A character without a place gives '?'. That includes the control glyphs, whose table is not
// searched: U+263A does not return to 0x01.
unsigned char UnicodeToOem(char32_t character) {
  unsigned char byte = '?';
  FromUnicode(character, CharacterSet::Oem, byte);
  return byte;
}

const char* NameOf(CharacterSet set) {
  return set == CharacterSet::Oem ? "code page 437" : "the Windows character set";
}

char32_t ToUnicode(unsigned char byte, CharacterSet set) {
  // Taken before the OEM table, so that 0x0A stays a line feed and does not turn into the glyph
  // U+25D9.
  if (byte < 0x20) return byte;
  if (set == CharacterSet::Oem) return OemToUnicode(byte);
  if (byte >= 0x80 && byte < 0xA0) return kAnsiC1[byte - 0x80];
  return byte;
}

bool FromUnicode(char32_t character, CharacterSet set, unsigned char& byte) {
  if (character < 0x80) {
    byte = static_cast<unsigned char>(character);
    return true;
  }
  if (set == CharacterSet::Oem) {
    // The house lies outside the upper-half table and needs its own case. U+007F has already
    // returned 0x7F above, so two characters share that byte.
    if (character == kHouse) {
      byte = 0x7F;
      return true;
    }
    return PlaceIn(kUpperHalf, character, byte);
  }
  if (character >= 0xA0 && character <= 0xFF) {
    byte = static_cast<unsigned char>(character);
    return true;
  }
  // Only the 0x80 to 0x9F block is left to search: U+20AC gives 0x80 and U+0081 keeps its code,
  // but U+0080 is not in the table and fails.
  return PlaceIn(kAnsiC1, character, byte);
}

namespace {

// The pairing of AnsiToOemByte, worked out once from the two sets' tables.
struct SetPairing {
  std::array<unsigned char, 256> toOem{};
  std::array<unsigned char, 256> toAnsi{};

  SetPairing() {
    std::array<bool, 256> oemTaken{};
    std::array<bool, 256> ansiPaired{};
    for (unsigned ansi = 0; ansi < 256; ++ansi) {
      unsigned char oem = 0;
      char32_t character = ToUnicode(static_cast<unsigned char>(ansi), CharacterSet::Ansi);
      if (FromUnicode(character, CharacterSet::Oem, oem) && ToUnicode(oem, CharacterSet::Oem) == character) {
        Pair(static_cast<unsigned char>(ansi), oem);
        oemTaken[oem] = ansiPaired[ansi] = true;
      }
    }
    unsigned oem = 0;
    for (unsigned ansi = 0; ansi < 256; ++ansi) {
      if (ansiPaired[ansi]) continue;
      while (oemTaken[oem]) ++oem;
      Pair(static_cast<unsigned char>(ansi), static_cast<unsigned char>(oem));
      oemTaken[oem] = true;
    }
  }

  void Pair(unsigned char ansi, unsigned char oem) {
    toOem[ansi] = oem;
    toAnsi[oem] = ansi;
  }
};

const SetPairing& Pairing() {
  static const SetPairing pairing;
  return pairing;
}

}  // namespace

unsigned char AnsiToOemByte(unsigned char ansi) { return Pairing().toOem[ansi]; }
unsigned char OemToAnsiByte(unsigned char oem) { return Pairing().toAnsi[oem]; }

std::string Utf8ToOem(const std::string& text) {
  std::string oem;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    char32_t character = 0;
    if (length > 0 && DecodeSequence(text, at, length, character)) {
      oem.push_back(static_cast<char>(UnicodeToOem(character)));
      at += length;
    } else {
      // A byte that begins no valid sequence is copied and the scan moves on by one, so ASCII and
      // text already in the code page pass through: C3 A9 becomes 0x82, and a lone 0x82 stays
      // 0x82.
      oem.push_back(text[at++]);
    }
  }
  return oem;
}

bool DecodeUtf8(const std::string& text, std::u32string& characters) {
  characters.clear();
  for (std::size_t at = 0; at < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      characters.push_back(lead);
      ++at;
      continue;
    }
    std::size_t length = SequenceLength(lead);
    char32_t character = 0;
    // On false the output still holds the characters decoded before the broken sequence.
    if (length == 0 || !DecodeSequence(text, at, length, character)) return false;
    characters.push_back(character);
    at += length;
  }
  return true;
}

// The value is not checked: a surrogate or a number above 0x10FFFF would be written as malformed
// UTF-8. U+2500 gives E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string OemToUtf8(const std::string& text) {
  std::string utf8;
  for (char byte : text) {
    // Made unsigned first, since a plain char may be negative from 0x80 up and would then pass the
    // ASCII test below.
    unsigned char oem = static_cast<unsigned char>(byte);
    // ASCII, control codes included, stays as it is in text output.
    AppendUtf8(utf8, oem < 0x80 ? oem : OemToUnicode(oem));
  }
  return utf8;
}

}  // namespace dos
