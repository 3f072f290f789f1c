#include "tools/vigprof/output.h"

#include <unistd.h>

#include "platform/dos/code_page.h"
#include "platform/dos/system_text.h"

namespace {

bool progressShown = false;

// Asked once for each standard stream, not for each line: a check of 10,000 profiles
// writes 10,000 lines.
bool IsTerminal(std::FILE* stream) {
  static const bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  static const bool errorsAreTerminal = ::isatty(STDERR_FILENO) == 1;
  if (stream == stdout) return outputIsTerminal;
  if (stream == stderr) return errorsAreTerminal;
  return ::isatty(::fileno(stream)) == 1;
}

// Whether a line on the stream lands where the progress line is: standard error, or
// standard output on a terminal. Lines that go to a file or a pipe leave it alone.
bool SharesTheProgressLine(std::FILE* stream) { return stream != stdout || IsTerminal(stdout); }

bool IsUtf8(const std::string& encoding) { return encoding == "UTF-8"; }

bool IsControl(unsigned code) { return (code < 0x20 && code != '\n') || (code >= 0x7F && code < 0xA0); }

// cat -v's form of a byte or a character code below 0x100.
void AppendVisible(std::string& out, unsigned code) {
  if (code >= 0x80) {
    out += "M-";
    code -= 0x80;
  }
  if (code < 0x20) {
    out += '^';
    out += static_cast<char>(code + 0x40);
  } else if (code == 0x7F) {
    out += "^?";
  } else {
    out += static_cast<char>(code);
  }
}

// The length of the UTF-8 character at `at` and the character; 0 for a byte that begins none.
std::size_t CharacterAt(std::string_view text, std::size_t at, char32_t& character) {
  std::u32string one;
  for (std::size_t length = 1; length <= 4 && at + length <= text.size(); ++length) {
    if (dos::DecodeUtf8(std::string(text.substr(at, length)), one)) {
      character = one.front();
      return length;
    }
  }
  return 0;
}

// A UTF-8 terminal: characters as they are but the C0, DEL and C1 ones; a byte that begins
// no character shown by its code.
std::string VisibleUtf8(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t character = 0;
    std::size_t length = CharacterAt(text, at, character);
    if (length == 0) {
      AppendVisible(out, static_cast<unsigned char>(text[at++]));
      continue;
    }
    if (IsControl(character)) {
      AppendVisible(out, static_cast<unsigned>(character));
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  return out;
}

// An 8-bit terminal: the C0 and C1 bytes and DEL.
std::string VisibleBytes(std::string_view text) {
  std::string out;
  for (unsigned char byte : text) {
    if (IsControl(byte)) {
      AppendVisible(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// The progress line's own control sequences, which go to the terminal as they are.
void WriteRaw(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

std::string MadeVisible(std::string_view text, const std::string& encoding) {
  return IsUtf8(encoding) ? VisibleUtf8(text) : VisibleBytes(text);
}

void WriteText(std::FILE* stream, std::string_view text) {
  if (IsTerminal(stream)) {
    WriteRaw(stream, MadeVisible(text, dos::SystemEncoding()));
  } else {
    WriteRaw(stream, text);
  }
}

std::string OemForOutput(const std::string& oem) {
  if (!IsTerminal(stdout)) return dos::OemToUtf8(oem);
  const std::string encoding = dos::SystemEncoding();
  std::string out;
  for (unsigned char byte : oem) {
    // Control codes stay themselves, for WriteText to show.
    char32_t character = byte < 0x20 || byte == 0x7F ? byte : dos::OemToUnicode(byte);
    std::string encoded;
    out += dos::EncodeText(std::u32string(1, character), encoding, encoded) ? encoded : "?";
  }
  return out;
}

void WriteLine(std::FILE* stream, std::string_view text) {
  if (SharesTheProgressLine(stream)) ClearProgress();
  WriteText(stream, text);
  std::fputc('\n', stream);
}

void WriteJson(const Json& object) {
  WriteLine(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void ShowProgress(std::string_view text) {
  WriteRaw(stderr, "\r");
  WriteText(stderr, text);
  WriteRaw(stderr, "\033[K");
  std::fflush(stderr);
  progressShown = true;
}

void ClearProgress() {
  if (!progressShown) return;
  WriteRaw(stderr, "\r\033[K");
  std::fflush(stderr);
  progressShown = false;
}
