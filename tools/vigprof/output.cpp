#include "tools/vigprof/output.h"

namespace {

bool progressShown = false;

}  // namespace

void WriteText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void WriteLine(std::FILE* stream, std::string_view text) {
  ClearProgress();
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
