/*
 * Holds the program-wide variables and owns the two stores through file-local pointers. The
 * accessors return references into those pointers, so each store has to be created before its
 * first use. ShowStoreMessage reads CurrentDialog and ErrorCaption when a message comes, so it
 * follows their latest values.
 */
#include "guardw/program_state.h"

#include "build_settings.h"

std::string ProgramDirectory;
std::string PasswordFilePath;
std::string HelpFilePath;
std::string ProductInfoPath;
std::string ProfilePath;
std::string ErrorCaption;
std::string MessageCaption;
std::string InstallationPasswordText;
std::string MasterOldPasswordText;
win::DWORD CurrentHelpContext = 0;
win::HWND CurrentDialog = nullptr;
int StepFailed = 0;
int SecondInstance = 0;

namespace {
std::unique_ptr<TProfileStore> profileStore;
std::unique_ptr<TPasswordStore> passwordStore;
}  // namespace

TPasswordStore& Passwords() { return *passwordStore; }

void CreatePasswordStore(const std::string& programDirectory) {
  // Assigning destroys any earlier store, so references taken from Passwords() before this call
  // end with it.
  passwordStore = std::make_unique<TPasswordStore>(Administrator::GuardW, programDirectory);
}

TProfileStore& ProfileStore() { return *profileStore; }

void CreateProfileStore() {
  profileStore = std::make_unique<TProfileStore>(nullptr, ShowStoreMessage, kGuardWStoreMessages);
}

void DestroyProfileStore() { profileStore.reset(); }

void ResetProgramState() {
  for (std::string* text : {&ProgramDirectory, &PasswordFilePath, &HelpFilePath, &ProductInfoPath, &ProfilePath,
                            &ErrorCaption, &MessageCaption, &InstallationPasswordText, &MasterOldPasswordText}) {
    text->clear();
  }
  // Only the password store goes here; the profile store stays until DestroyProfileStore.
  passwordStore.reset();
  CurrentHelpContext = 0;
  CurrentDialog = nullptr;
  StepFailed = 0;
  SecondInstance = 0;
}

int ShowStoreMessage(const char* message) {
  return win::MessageBox(CurrentDialog, message, ErrorCaption.c_str(), win::MB_ICONSTOP);
}
