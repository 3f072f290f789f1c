#include "platform/command_line/standard_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "build_settings.h"

namespace command_line {

namespace {

constexpr int kCannotWrite = 2;

// A full disk or a closed pipe is an answer that did not arrive: said, and not status 0.
int Written(const char* command) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", command, std::strerror(errno));
  return kCannotWrite;
}

}  // namespace

std::optional<int> AnswerStandardOption(int argc, char** argv, const ProgramAbout& about) {
  if (argc < 2 || !argv[1]) return std::nullopt;
  std::string_view option = argv[1];
  if (option == "--help") {
    std::fputs(about.usage, stdout);
    return Written(about.command);
  }
  if (option == "--version") {
    std::printf("%s (Vigilor administration kit) %s\n", about.command, vigilor::build::kVersion);
    return Written(about.command);
  }
  return std::nullopt;
}

}  // namespace command_line
