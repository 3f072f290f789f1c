/*
 * Starts GuardWMain through the Windows layer with the program's resources.
 */
#include "guardw/admin_app.h"
#include "guardw/resources.h"

int main(int argc, char** argv) { return win::RunWindowsProgram(argc, argv, GuardWResources(), GuardWMain); }
