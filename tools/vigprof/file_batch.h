// A verb's work on several files, one after the other: each file's own result line, the
// run's exit status, and what happens after a failure.
#pragma once

#include <functional>
#include <string>

#include "tools/vigprof/verbs.h"

struct BatchOptions {
  // --stop: no file after the first that failed is tried; --continue (the default) goes
  // on with the others.
  bool stopAtFirstFailure = false;
};

// Parses --continue or --stop; false when the argument is neither.
bool ParseBatchOption(const std::string& arg, BatchOptions& options);

// The work on one file: its exit status (kExitOk when it succeeded). prefix goes in front
// of each line that concerns the file: "FILE: " when there are several, empty for one.
using FileWork = std::function<int(const std::string& file, const std::string& prefix)>;

// Runs the work on each file in order. Once the password step has failed, each file
// not yet done gets refusedText as its line and exit status 1, untried. The exit status
// of the run is that of the first file that failed, kExitOk when none did.
int ForEachFile(const Arguments& files, const BatchOptions& options, const FileWork& work,
                const std::function<bool()>& passwordFailed, const std::string& refusedText);
