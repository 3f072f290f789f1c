// The DOS administrator's start-up and run.
#pragma once

#include <string>

#include "platform/tv/backend.h"

namespace guardd {

inline constexpr long kMinimumFreeHeap = 50000;
inline constexpr char kTraceFile[] = "trace.dat";

struct RunOptions {
  tv::TBackend* screen = nullptr;  // nullptr: the terminal the program runs in
  std::string programDirectory;    // empty: the directory of the program file
};

// Runs the program; returns its exit code (a fatal failure ends the process with 16).
int Run(int argc, char** argv, const RunOptions& options = {});

// The exit routine: puts the keyboard hook back and ends the trace; runs at every exit.
void ExitRoutine();

}  // namespace guardd
