// Where vigprof's texts leave the program: every line it prints for a person or a script
// goes through here, so that what a terminal is sent is decided in one place.
#pragma once

#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON objects keep their fields in the order they were given.
using Json = nlohmann::ordered_json;

// Writes the text as it stands to the stream (standard output or standard error).
void WriteText(std::FILE* stream, std::string_view text);
// Writes the text and a line end. A progress line on the terminal is taken away first.
void WriteLine(std::FILE* stream, std::string_view text);
inline void WriteLine(std::string_view text) { WriteLine(stdout, text); }
// One JSON object on a line of standard output. Bytes that are not UTF-8 (a file name in
// another encoding) are written as U+FFFD.
void WriteJson(const Json& object);

// The progress line on standard error: drawn over itself, taken away by the next line
// written or by ClearProgress.
void ShowProgress(std::string_view text);
void ClearProgress();
