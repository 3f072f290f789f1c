// What ADMIN's dialogs share: message boxes with the program's two captions, the
// trimming of the system menu, reading and setting texts, and help panels.
#pragma once

#include <string>

#include "core/password.h"
#include "platform/pm/os2.h"

// Error caption with the critical icon (refusals and failures).
void ShowError(pm::HWND owner, const std::string& text);
// A box of the kind the core names for a password message, its text from the string table.
void ShowStyledBox(pm::HWND owner, const std::string& coreText, BoxStyle style);
void ShowBox(pm::HWND owner, const std::string& text, const std::string& caption, pm::ULONG icon);

// Removes Restore, Size, Minimize, Maximize, Task manager and the two separators.
void TrimSystemMenu(pm::HWND dialog);

// The text of a control, at most size - 1 characters.
std::string ItemText(pm::HWND dialog, pm::USHORT id, int size = 256);
void SetItemText(pm::HWND dialog, pm::USHORT id, const std::string& text);
void SetItemString(pm::HWND dialog, pm::USHORT id, pm::USHORT stringId);
void FocusItem(pm::HWND dialog, pm::USHORT id);

// A panel of the main help instance; nothing without one.
void ShowHelpPanel(pm::USHORT panel);
