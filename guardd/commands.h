// The DOS administrator's commands and help contexts.
#pragma once

#include "platform/tv/event.h"

namespace guardd {

using tv::ushort;

// Numbers that tie the menus, status line, buttons and dialogs to the handlers that act on them. A
// command travels in an event until a handleEvent takes it; a help context picks the status line's
// keys, the keys help text and the help file.
inline constexpr ushort cmFindNext = 101;
inline constexpr ushort cmKeysHelp = 106;
inline constexpr ushort cmSaveSettings = 108;
inline constexpr ushort cmOpenProfile = 113;
inline constexpr ushort cmNewPassword = 114;
inline constexpr ushort cmDeterminePassword = 115;
inline constexpr ushort cmGeneralHelp = 116;
inline constexpr ushort cmAdminGuide = 117;
inline constexpr ushort cmProductInfo = 118;
inline constexpr ushort cmDosShell = 119;
inline constexpr ushort cmHelp = 1000;
inline constexpr ushort cmAccept = 1012;
inline constexpr ushort cmDefaultSettings = 1014;
inline constexpr ushort cmBoxChanged = 1025;
inline constexpr ushort cmFind = 1026;

inline constexpr ushort hcBrowseWindow = 3;
inline constexpr ushort hcSearchDialog = 12;
inline constexpr ushort hcApplication = 13;
// KeysHelpText tests the contexts from here to hcPasswordDialog as one range, so a new dialog's
// number must fall inside it to get the dialog keys text.
inline constexpr ushort hcOpenFileDialog = 14;
inline constexpr ushort hcNewTypeDialog = 15;
inline constexpr ushort hcNewPasswordDialog = 16;
inline constexpr ushort hcDeterminePasswordDialog = 17;
inline constexpr ushort hcProfileDialog = 18;
inline constexpr ushort hcPasswordDialog = 19;
// The keys help of a view without a current view.
inline constexpr ushort hcNoCurrentView = 100;

}  // namespace guardd
