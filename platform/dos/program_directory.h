// Where the running program lives: the home of the files that ship beside it.
#pragma once

#include <string>

namespace dos {

// The running program's own path, as the system gives it (empty when unknown).
std::string ProgramPath();

// A program path cut before its last separator, with no trailing separator: "/" for a
// program in the root directory, "." for a bare name.
std::string ProgramDirectoryOf(const std::string& programPath);

// ProgramDirectoryOf(ProgramPath()).
std::string ProgramDirectory();

}  // namespace dos
