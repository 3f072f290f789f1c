/*
 * Appends formatted lines to a trace file between StartTrace and EndTrace, with the path and
 * switches kept in one file-wide object.
 */
#include "guardd/trace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/dos/append_file.h"
#include "platform/dos/file.h"

namespace guardd {
namespace {

struct Trace {
  bool on = false;
  bool enabled = false;
  std::string path;
};
Trace trace;

}  // namespace

void StartTrace(const char* path) {
  // A second start must not get past here, or it would remove the file being written.
  if (trace.on || !path) return;
  trace.path = path;
  dos::Remove(trace.path);  // a missing file is no error
  trace.on = true;
  trace.enabled = true;
}

void TraceLine(const char* format, ...) {
  if (!trace.on || !trace.enabled) return;
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  // A longer text is cut to 255 characters and a terminator, so it fits in line.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  dos::AppendLine(trace.path, line);
}

void EndTrace() { trace = Trace{}; }

bool TraceOn() { return trace.on; }

}  // namespace guardd
