// The command interpreter: the program named by COMSPEC, else the user's shell.
#pragma once

#include <string>

namespace dos {

// COMSPEC when set and not empty, else SHELL, else /bin/sh.
std::string CommandInterpreter();

// Runs one command the way the interpreter would. "cls" (any case) is the
// interpreter's own command that clears the screen and homes the cursor; any other
// text is handed to the system's shell. Returns the command's exit status, or -1 when
// it could not be run.
int RunCommand(const std::string& command);

// Starts the command interpreter interactively on the terminal and waits until the
// user leaves it. The interpreter is started as a program, never through a shell, so
// the value of COMSPEC cannot carry a command line. Returns its exit status or -1.
int RunCommandInterpreter();

}  // namespace dos
