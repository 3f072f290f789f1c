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
  int number = dos::LastError();
  const char* systemText = dos::ErrorText(number);
  if (!systemText) return;
  char text[256] = "";
  for (const char* part : texts) {
    if (part) std::strncat(text, part, sizeof text - std::strlen(text) - 1);
  }
  std::strncat(text, systemText, sizeof text - std::strlen(text) - 1);
  MessageBox(text, tv::mfError | tv::mfCancelButton);
}

int ReportStoreFailure(const char* message) {
  if (!State().desktopReady) FatalExit(message);
  MessageBox(message, tv::mfError | tv::mfCancelButton);
  return 0;
}

}  // namespace guardd
