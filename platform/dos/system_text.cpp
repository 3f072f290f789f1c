/*
 * Carries text between the system's encoding and an 8-bit character set, with Unicode characters
 * as the middle step. DecodeText and EncodeText do that step for both directions, through iconv
 * except where the encoding is UTF-8. The file name functions build on them and share one setting,
 * the set that names are kept in. Until KeepNamesIn gives a set, names pass through unchanged in
 * both directions.
 */
#include "platform/dos/system_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace dos {
namespace {

std::optional<CharacterSet> namesSet;

bool IsUtf8(const std::string& encoding) {
  return encoding == "UTF-8" || encoding == "utf8" || encoding == "UTF8" || encoding == "utf-8";
}

// Runs iconv over the whole input; false when it stops before the end.
bool Iconv(const char* to, const char* from, const std::string& input, std::string& output) {
  iconv_t converter = ::iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // Four bytes for each input byte hold UTF-32 made from a single-byte encoding; the 16 extra keep
  // the buffer from being empty when the input is. Output that does not fit makes iconv fail, so
  // it is never cut short.
  std::vector<char> room(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* out = room.data();
  std::size_t outLeft = room.size();
  std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
  ::iconv_close(converter);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  output.assign(room.data(), room.size() - outLeft);
  return true;
}

}  // namespace

std::string LocaleEncoding() {
  // Reads the environment's locale without touching the one the program runs under. A locale that
  // is not installed gives a null handle, hence the second try with "C".
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (!locale) locale = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  std::string encoding = locale ? ::nl_langinfo_l(CODESET, locale) : "";
  if (locale) ::freelocale(locale);
  return encoding;
}

bool IsAsciiEncoding(const std::string& encoding) {
  return encoding.empty() || encoding == "ANSI_X3.4-1968" || encoding == "ASCII";
}

std::string SystemEncoding() {
  std::string encoding = LocaleEncoding();
  return IsAsciiEncoding(encoding) ? "UTF-8" : encoding;
}

bool EightBitSetOf(const std::string& encoding, std::array<char32_t, 128>& upper) {
  upper.fill(0xFFFD);
  if (IsAsciiEncoding(encoding) || IsUtf8(encoding)) return false;
  bool any = false;
  // Each byte is decoded alone, so one that only begins a longer sequence keeps U+FFFD. In
  // Latin-1, 0xE9 decodes to U+00E9 and lands in upper[0x69].
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    std::u32string characters;
    if (DecodeText(std::string(1, static_cast<char>(byte)), encoding, characters) && characters.size() == 1) {
      upper[byte - 0x80] = characters.front();
      any = true;
    }
  }
  return any;
}

bool DecodeText(const std::string& text, const std::string& encoding, std::u32string& characters) {
  if (IsUtf8(encoding)) return DecodeUtf8(text, characters);
  std::string wide;
  if (!Iconv("UTF-32LE", encoding.c_str(), text, wide)) return false;
  characters.clear();
  for (std::size_t at = 0; at + 4 <= wide.size(); at += 4) {
    char32_t c = 0;
    // The lowest byte comes first, so the loop runs from the last: E9 00 00 00 gives 0xE9.
    for (int i = 3; i >= 0; --i) c = c << 8 | static_cast<unsigned char>(wide[at + static_cast<std::size_t>(i)]);
    characters.push_back(c);
  }
  return true;
}

bool EncodeText(const std::u32string& characters, const std::string& encoding, std::string& text) {
  std::string utf8;
  for (char32_t c : characters) AppendUtf8(utf8, c);
  if (IsUtf8(encoding)) {
    text = utf8;
    return true;
  }
  return Iconv(encoding.c_str(), "UTF-8", utf8, text);
}

TextConversion SystemTextToSet(const std::string& text, CharacterSet set, std::string& converted) {
  TextConversion result;
  std::u32string characters;
  if (!DecodeText(text, SystemEncoding(), characters)) {
    result.ok = result.validInEncoding = false;
    return result;
  }
  // Collected apart, so that converted keeps its old value when a later character is missing from
  // the set.
  std::string bytes;
  for (char32_t c : characters) {
    unsigned char byte = 0;
    if (!FromUnicode(c, set, byte)) {
      result.ok = false;
      result.missing = c;
      return result;
    }
    bytes.push_back(static_cast<char>(byte));
  }
  converted = std::move(bytes);
  return result;
}

// No lock guards the setting: it has to be made before other threads convert names.
void KeepNamesIn(std::optional<CharacterSet> set) { namesSet = set; }
std::optional<CharacterSet> NamesCharacterSet() { return namesSet; }

bool ToSystemName(const std::string& name, std::string& systemName) {
  if (!namesSet) {
    systemName = name;
    return true;
  }
  std::u32string characters;
  for (unsigned char byte : name) characters.push_back(ToUnicode(byte, *namesSet));
  return EncodeText(characters, SystemEncoding(), systemName);
}

bool FromSystemName(const std::string& systemName, std::string& name) {
  if (!namesSet) {
    name = systemName;
    return true;
  }
  return SystemTextToSet(systemName, *namesSet, name).ok;
}

}  // namespace dos
