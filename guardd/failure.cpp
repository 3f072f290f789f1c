/*
 * Turns a failure into a message box or into the end of the program, depending on whether the
 * desktop is ready. A fatal message is kept in the program state instead of being printed at once,
 * because the terminal must be back before it can be read.
 */
#include "guardd/failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guardd/message_box.h"
#include "guardd/program_state.h"
#include "platform/dos/errors.h"

namespace guardd {

void FatalExit(const char* message) {
  State().exitMessage = message ? message : "";
  State().hasExitMessage = message != nullptr;
  std::exit(kFatalExitCode);
}

void PrintExitMessage() {
  if (!State().hasExitMessage) return;
  State().hasExitMessage = false;
  std::fputs(State().exitMessage.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void OutOfMemory() {
  // The reserve is given back first, so that the box has memory to open with.
  ReleaseReserve();
  if (State().desktopReady) {
    MessageBox(kOutOfMemoryMessage, tv::mfError | tv::mfOKButton);
  } else {
    std::fputs(kNoStorageMessage, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  std::exit(kFatalExitCode);
}

void SystemErrorBox(std::initializer_list<const char*> texts) {
  std::string text;
  for (const char* part : texts) {
    if (part) text += part;
  }
  SystemErrorBox(text, dos::LastError());
}

void SystemErrorBox(const std::string& text, int errorNumber) {
  const char* systemText = dos::ErrorText(errorNumber);
  if (!systemText) return;
  // Text and system text together are cut at 255 characters.
  char joined[256];
  std::snprintf(joined, sizeof joined, "%s%s", text.c_str(), systemText);
  MessageBox(joined, tv::mfError | tv::mfCancelButton);
}

int ReportStoreFailure(const char* message) {
  // FatalExit does not return, so the count and the box are reached only with a desktop.
  if (!State().desktopReady) FatalExit(message);
  ++State().storeReports;
  MessageBox(message, tv::mfError | tv::mfCancelButton);
  return 0;
}

}  // namespace guardd
