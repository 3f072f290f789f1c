// What the DOS administrator keeps for the whole run.
#pragma once

#include <memory>
#include <string>

#include "core/password.h"
#include "core/profile_store.h"
#include "core/profile_workflow.h"
#include "platform/tv/backend.h"
#include "platform/tv/view.h"

namespace guardd {

inline constexpr int kReserveBytes = 2000;

struct ProgramState {
  std::string programDirectory;
  bool desktopReady = false;
  std::unique_ptr<char[]> reserve;  // kept back so an out-of-memory report can be shown
  bool quitRequested = false;
  bool palettePending = true;
  tv::TPalette palettes[3];
  std::unique_ptr<TProfileStore> profileStore;
  int storeReports = 0;  // messages the store's reporter has shown
  // The administrator's password for the run (its code read from password.dat at most once),
  // and the open and save steps that work on the profile store with it.
  std::unique_ptr<TPasswordStore> passwords;
  std::unique_ptr<TWorkflowDialogs> workflowDialogs;
  std::unique_ptr<TProfileWorkflow> workflow;
  std::string exitMessage;
  bool hasExitMessage = false;
  // The keyboard hook found at start-up, on the screen it was installed on.
  tv::TBackend* hookedKeyboard = nullptr;
  tv::TBackend::KeyboardHook savedKeyboardHook;
  // The browser's part.
  tv::TView* waitWindow = nullptr;
  bool waiting = false;
  bool browserOutOfMemory = false;
};

ProgramState& State();
// Back to the state of a program that has not started (for a new run in one process).
void ResetState();

// The reserve block: taken at start-up, let go on the first allocation failure.
void TakeReserve();
bool ReleaseReserve();  // false when it was already released

}  // namespace guardd
