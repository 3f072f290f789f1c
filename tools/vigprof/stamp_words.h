// How vigprof names a stamp's status, in its text lines and its JSON objects, and the
// counts of a run over many files.
#pragma once

#include <string>

#include "tools/vigprof/output.h"

// "valid", "modified" or "error".
const char* StampWord(int status);
// Why a check failed (status 2 to 7), with what the name is when it is no plain file.
std::string StampFailureText(const std::string& file, int status);
// {"file": FILE, "stamp": WORD} and, for an error, "error": N and "reason": TEXT.
Json StampJson(const std::string& file, int status);

struct StampCounts {
  int files = 0;
  int valid = 0;
  int modified = 0;
  int errors = 0;  // files in error, and directories that could not be read

  void Add(int status);
  // "N files: V valid, M modified, E errors"
  std::string Text() const;
  Json ToJson() const;
  // 0 all valid, 1 any modified, 2 any error.
  int ExitStatus() const;
};
