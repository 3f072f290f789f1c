// Where vigprof's texts leave the program: every line it prints for a person or a script
// goes through here, so that what a terminal is sent is decided in one place.
#pragma once

#include <cstdio>
#include <string_view>

// Writes the text as it stands to the stream (standard output or standard error).
void WriteText(std::FILE* stream, std::string_view text);
// Writes the text and a line end.
void WriteLine(std::FILE* stream, std::string_view text);
inline void WriteLine(std::string_view text) { WriteLine(stdout, text); }
