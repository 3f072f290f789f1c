// The trace file: one line per main step of the run, written only after "debug".
#pragma once

#include <string>

namespace guardd {

// Starts the trace into `path` (a fresh file) unless it is already running.
void StartTrace(const char* path);
// Writes one formatted line (at most 255 characters) when the trace runs; a file that
// cannot be written loses the line without a report.
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EndTrace();
bool TraceOn();

}  // namespace guardd
