// The message loop of a Windows program and its end (inside the layer).
#pragma once

namespace win {

// Runs until PostQuitMessage and returns its exit code; at once when it was already asked.
int RunMessageLoop();
// The quit message once PostQuitMessage has asked for it (taken only once).
bool TakeQuitMessage(int* exitCode);

}  // namespace win
