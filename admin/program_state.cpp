/*
 * Holds the run's shared data and owns the password store and the workflow that uses it.
 * CreateProfileState comes after ProgramDirectory is set, because the store is built from it, and
 * before Passwords() or Workflow(), which dereference the pointers it fills.
 */
#include "admin/program_state.h"

#include "admin/dialog_procedures.h"

using namespace pm;

HAB hab = NULLHANDLE;
HWND hwndFrame = NULLHANDLE;
HWND hwndClient = NULLHANDLE;
HWND hwndHelpInstance = NULLHANDLE;
HWND hwndGuideInstance = NULLHANDLE;
std::string ProgramDirectory;
std::string PasswordFileName;
std::string ProductFileName;
LoadedTexts Texts;
std::string CurrentFileName;

namespace {

std::unique_ptr<TPasswordStore> passwords;
std::unique_ptr<TProfileWorkflow> workflow;

}  // namespace

TPasswordStore& Passwords() { return *passwords; }
TProfileWorkflow& Workflow() { return *workflow; }

void CreateProfileState() {
  passwords = std::make_unique<TPasswordStore>(Administrator::Admin, ProgramDirectory);
  workflow = std::make_unique<TProfileWorkflow>(Administrator::Admin, nullptr, *passwords, WorkflowDialogs());
  CurrentFileName.clear();
}

// The workflow was built with *passwords, so it goes first and does not outlive the store.
void DestroyProfileState() {
  workflow.reset();
  passwords.reset();
}

std::string LoadText(USHORT id, int size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  SHORT length = WinLoadString(hab, NULLHANDLE, id, static_cast<SHORT>(size), text.data());
  // The length excludes the terminating zero; 0, when nothing was loaded, gives an empty string.
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}
