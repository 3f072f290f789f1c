/*
 * Hands WINMAIN and the icon resources to the platform's program runner.
 */
#include "alert/win/resources.h"
#include "alert/win/vignetcw.h"
#include "platform/win/instance.h"

int main(int argc, char** argv) { return win::RunWindowsProgram(argc, argv, VignetCwResources(), vignetcw::WINMAIN); }
