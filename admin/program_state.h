// ADMIN's program-wide data, one of each for the run: the anchor block, the main window
// and the help instances, the program directory and the full names of its files, the
// texts loaded at start-up, and the profile and password of the run.
#pragma once

#include <memory>
#include <string>

#include "core/password.h"
#include "core/profile_workflow.h"
#include "platform/pm/os2.h"

extern pm::HAB hab;
extern pm::HWND hwndFrame;
extern pm::HWND hwndClient;
extern pm::HWND hwndHelpInstance;   // the main help instance (adminhlp.hlp), or none
extern pm::HWND hwndGuideInstance;  // the guide's help instance (admintut.hlp), or none

extern std::string ProgramDirectory;  // with its trailing separator
extern std::string PasswordFileName;  // full names, in the program directory
extern std::string ProductFileName;

// Texts loaded at start-up: button texts of at most 99 characters, the others of 255.
struct LoadedTexts {
  std::string ok, cancel, help, save, defaultSettings, masterProfile, userProfile, newProfileType;
  std::string errorCaption, messageCaption, passwordCaption, newPasswordCaption, passwordLabel;
  std::string challengeLabel, newLabel, masterOldPassword, oldLabel, againLabel, passwordFile;
  std::string invalidPassword, determineCaption, inputLabel, cannotOpenSettings, saved, notSaved;
  std::string noFilename, installationPassword, productFile, productCaption, helpTitle;
  std::string helpLibrary, guideLibrary, header1, header2;
};
extern LoadedTexts Texts;

// The current file name, exactly as typed in the open file dialog.
extern std::string CurrentFileName;

// The password of the run and the open and save steps that ADMIN shares with the other
// administrators; both exist from start-up to the end.
TPasswordStore& Passwords();
TProfileWorkflow& Workflow();
void CreateProfileState();
void DestroyProfileState();

// Loads a string of the program's resources; at most size - 1 characters.
std::string LoadText(pm::USHORT id, int size = 256);
