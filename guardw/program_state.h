// GUARDW's program-wide state: file paths, message captions, the built-in password
// texts, the current help context and dialog, the step flags, and the one profile store.
#pragma once

#include <memory>
#include <string>

#include "core/password.h"
#include "core/profile_store.h"
#include "platform/win/windows.h"

extern std::string ProgramDirectory;   // the program file's directory, ending in '/'
extern std::string PasswordFilePath;
extern std::string HelpFilePath;
extern std::string ProductInfoPath;
extern std::string ProfilePath;        // the profile being opened or edited, as typed
extern std::string ErrorCaption;
extern std::string MessageCaption;
extern std::string InstallationPasswordText;
extern std::string MasterOldPasswordText;
extern win::DWORD CurrentHelpContext;  // help for F1 in a dialog or message box; 0: none
extern win::HWND CurrentDialog;        // owner of the profile store's messages
extern int StepFailed;
extern int SecondInstance;

// The profile store of the run; it exists between CreateProfileStore and
// DestroyProfileStore.
TProfileStore& ProfileStore();
void CreateProfileStore();
void DestroyProfileStore();

// The administrator's password of the run: password.dat in the program directory. Made by
// the main window once the paths are known.
TPasswordStore& Passwords();
void CreatePasswordStore(const std::string& programDirectory);

// Every number zero and every text empty, as when the program starts.
void ResetProgramState();

// The store's reporter: the message in a box owned by CurrentDialog.
int ShowStoreMessage(const char* message);

inline constexpr char kApplicationName[] = "Vigilor Administrator";
inline constexpr char kNoHelpMessage[] = "Help not available for menu item selected.";

// Help contexts of the dialogs
inline constexpr win::DWORD kProfileHelpContext = 1001;
inline constexpr win::DWORD kOpenHelpContext = 1002;
inline constexpr win::DWORD kNewTypeHelpContext = 1004;
inline constexpr win::DWORD kNewPasswordHelpContext = 1005;
inline constexpr win::DWORD kDetermineHelpContext = 1006;
inline constexpr win::DWORD kPasswordHelpContext = 1007;
