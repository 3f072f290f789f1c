// Where vigprof's texts leave the program: every line it prints for a person or a script
// goes through here, so that what a terminal is sent is decided in one place. To a file or
// a pipe every byte goes as it is, for scripts. To a terminal every control character but
// the line end is made visible the way `cat -v` shows it (^[ for ESC, ^? for DEL, M-^[ for
// the 8-bit 0x9B), so that no byte a profile or a name holds can move the cursor, set the
// title or clear the screen.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON objects keep their fields in the order they were given.
using Json = nlohmann::ordered_json;

// Writes the text to the stream (standard output or standard error).
void WriteText(std::FILE* stream, std::string_view text);
// Writes the text and a line end. A progress line on the terminal is taken away first.
void WriteLine(std::FILE* stream, std::string_view text);
inline void WriteLine(std::string_view text) { WriteLine(stdout, text); }
// One JSON object on a line of standard output. Bytes that are not UTF-8 (a file name in
// another encoding) are written as U+FFFD.
void WriteJson(const Json& object);

// Profile text (code page 437) as WriteLine takes it for standard output: UTF-8 to a file
// or a pipe; on a terminal, the locale's encoding, with "?" for a character that it lacks.
std::string OemForOutput(const std::string& oem);

// The text with its control characters but the line end made visible, for a terminal of
// that encoding.
std::string MadeVisible(std::string_view text, const std::string& encoding);

// The progress line on standard error: drawn over itself, taken away by the next line
// written or by ClearProgress.
void ShowProgress(std::string_view text);
void ClearProgress();
