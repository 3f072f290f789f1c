// The two questions every program of the kit answers on its command line before it starts
// anything (a window, a screen, a resident session, a socket): --help and --version.
#pragma once

#include <optional>

namespace command_line {

// What a program says of itself: its command name and its usage text (ending in a newline).
struct ProgramAbout {
  const char* command;
  const char* usage;
};

// When the first argument is --help or --version, writes the usage or the version line to
// standard output and gives the exit status (0, or 2 when the text could not be written);
// otherwise nothing, and the program starts.
std::optional<int> AnswerStandardOption(int argc, char** argv, const ProgramAbout& about);

}  // namespace command_line
