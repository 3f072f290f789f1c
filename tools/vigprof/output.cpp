#include "tools/vigprof/output.h"

#include <unistd.h>

namespace {

bool progressShown = false;

// Whether a line on the stream lands where the progress line is: standard error, or
// standard output on a terminal. Lines that go to a file or a pipe leave it alone.
bool SharesTheProgressLine(std::FILE* stream) {
  static const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  return stream != stdout || outputIsTerminal;
}

}  // namespace

void WriteText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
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
  WriteText(stderr, "\r");
  WriteText(stderr, text);
  WriteText(stderr, "\033[K");
  std::fflush(stderr);
  progressShown = true;
}

void ClearProgress() {
  if (!progressShown) return;
  WriteText(stderr, "\r\033[K");
  std::fflush(stderr);
  progressShown = false;
}
