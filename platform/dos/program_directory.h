// Where the running program lives: the home of the files that ship beside it.
#pragma once

#include <string>

namespace dos {

// The running program's own path (empty when unknown), in the character set that the
// program keeps names in. A path that this set cannot name ends the program with a
// message on stderr: every file beside the program would be looked for under another name.
std::string ProgramPath();

// A program path cut before its last separator, with no trailing separator: "/" for a
// program in the root directory, "." for a bare name.
std::string ProgramDirectoryOf(const std::string& programPath);

// ProgramDirectoryOf(ProgramPath()).
std::string ProgramDirectory();

}  // namespace dos
