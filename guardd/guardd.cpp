/*
 * Starts the administrator, runs it and takes it down again. Run prepares the program state, the
 * exit handlers and the memory checks, then builds the stores and the workflow on them, and only
 * then opens a screen and runs the application. Cleanup hangs on two paths: the end of Run calls
 * ExitRoutine itself, and the same routine is registered with atexit for an exit from somewhere
 * deeper.
 */
#include "guardd/guardd.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "guardd/browser.h"
#include "guardd/commands.h"
#include "guardd/failure.h"
#include "guardd/guard_app.h"
#include "guardd/profile_dialogs.h"
#include "guardd/program_state.h"
#include "guardd/trace.h"
#include "platform/dos/heap.h"
#include "platform/dos/program_directory.h"
#include "platform/dos/system_text.h"
#include "platform/tv/terminal_backend.h"

namespace guardd {
namespace {

// What the first argument asks for; only the first one is looked at.
struct Arguments {
  bool helpRequested = false;
  bool debug = false;
};

Arguments ReadArguments(int argc, char** argv) {
  Arguments arguments;
  if (argc < 2 || !argv[1]) return arguments;
  const char* first = argv[1];
  // Anything that begins with a question mark asks for help, but the slash form must match whole:
  // "?x" does, "/?x" does not.
  arguments.helpRequested = first[0] == '?' || std::string(first) == "/?";
  arguments.debug = strcasecmp(first, "debug") == 0;
  return arguments;
}

void RegisterExitHandlers() {
  // Run can be called again in the same process, and atexit would then run the handler once for
  // each registration.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Handlers run in the opposite order: the exit message comes last, after the
  // terminal is back.
  std::atexit(PrintExitMessage);
}

void RegisterExitRoutine() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(ExitRoutine);
}

}  // namespace

void ExitRoutine() {
  // After a normal run this is called a second time at process exit, so both steps must bear being
  // repeated.
  RemoveAltKeyHook();
  EndTrace();
}

int Run(int argc, char** argv, const RunOptions& options) {
  // Names are typed, shown and kept in code page 437 like all of GUARDD's text; the DOS
  // layer writes them in the system's encoding where it touches the file system.
  dos::KeepNamesIn(dos::CharacterSet::Oem);
  ResetState();
  RegisterExitHandlers();
  // The exit handler must be registered by now, since it is what prints the message.
  if (dos::FarCoreLeft() < kMinimumFreeHeap) FatalExit(kNoStorageMessage);
  dos::AllocationFailureHandler previousHandler = dos::SetAllocationFailureHandler(OutOfMemory);
  ProgramState& state = State();
  state.programDirectory = options.programDirectory.empty() ? dos::ProgramDirectory() : options.programDirectory;

  Arguments arguments = ReadArguments(argc, argv);
  if (argc >= 2) {
    if (arguments.debug) {
      StartTrace(kTraceFile);
      TraceLine("Trace started.");
    }
    TraceLine("Arguments processed");
  }
  TakeReserve();
  state.profileStore = std::make_unique<TProfileStore>(nullptr, ReportStoreFailure, kGuardDStoreMessages);
  state.passwords = std::make_unique<TPasswordStore>(Administrator::GuardD, state.programDirectory);
  state.workflowDialogs = std::make_unique<TGuardWorkflowDialogs>();
  // Built last because it is handed the store, the passwords and the dialogs made above.
  state.workflow = std::make_unique<TProfileWorkflow>(Administrator::GuardD, state.profileStore.get(),
                                                      *state.passwords, *state.workflowDialogs);

  std::unique_ptr<tv::TTerminalBackend> terminal;
  // A screen given by the caller is used as it is and stays the caller's; no terminal is opened
  // then.
  tv::TBackend* screen = options.screen;
  if (!screen) {
    terminal = std::make_unique<tv::TTerminalBackend>();
    if (!terminal->ok()) {
      std::fprintf(stderr, "guardd: %s\n", terminal->failure().c_str());
      return 1;
    }
    screen = terminal.get();
  }
  int exitCode = 0;
  {
    // The inner block destroys the application before the terminal it draws on is released.
    TGuardApp app(*screen);
    RegisterExitRoutine();
    InstallAltKeyHook(*screen);
    // From here until the flag is cleared, a store failure is shown in a box; outside that span it
    // is fatal.
    state.desktopReady = true;
    TraceLine("Desktop prepared");
    if (arguments.helpRequested) ShowHelp(app.getHelpCtx());
    app.run();
    TraceLine("Execution complete");
    state.desktopReady = false;
    ExitRoutine();
  }
  terminal.reset();
  dos::SetAllocationFailureHandler(previousHandler);
  // The workflow holds a plain pointer to the profile store, so it goes first.
  state.workflow.reset();
  state.profileStore.reset();
  return exitCode;
}

}  // namespace guardd
