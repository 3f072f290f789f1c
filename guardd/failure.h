// How the DOS administrator reports failures: the fatal exit, the out-of-memory
// handling, the system-error box and the profile store's reporter.
#pragma once

#include <initializer_list>
#include <string>

namespace guardd {

inline constexpr char kNoStorageMessage[] =
    "\nThere is not enough storage available to run Vigilor/DOS \nAdministrator.";
inline constexpr char kOutOfMemoryMessage[] =
    "Not enough memory to continue. Program will terminate when you exit from this message box.";
inline constexpr int kFatalExitCode = 16;

// Ends the program with exit code 16; the message is printed once the screen is back.
[[noreturn]] void FatalExit(const char* message);
// Prints a pending exit message; registered to run last at program exit.
void PrintExitMessage();

// The allocator's failure handler from start-up on; it ends the program.
[[noreturn]] void OutOfMemory();

// The texts one after the other, then the system's text for the current error number,
// in an Error box with a Cancel button; nothing when the number is outside the table.
void SystemErrorBox(std::initializer_list<const char*> texts);
// The same for a text already joined and a given error number.
void SystemErrorBox(const std::string& text, int errorNumber);

// The profile store's reporter: an Error box once the desktop is ready, else fatal.
int ReportStoreFailure(const char* message);

}  // namespace guardd
