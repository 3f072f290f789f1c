// GUARDW's resources: the menu COMMANDS, the accelerator table ADMIN, the string table,
// the dialog templates and the icon MSCOPE; and its command numbers.
#pragma once

#include "platform/win/resources.h"

// Menu commands (CM_EXIT, 24340, is the framework's Exit)
inline constexpr int cmOpenProfile = 901;
inline constexpr int cmNewPassword = 903;
inline constexpr int cmDeterminePassword = 904;
inline constexpr int cmHelpIndex = 905;
inline constexpr int cmGeneralHelp = 906;
inline constexpr int cmAdministratorsGuide = 907;
inline constexpr int cmUsingHelp = 908;
inline constexpr int cmKeysHelp = 909;
inline constexpr int cmProductInformation = 910;

// Strings: the button texts that every dialog loads
inline constexpr unsigned kStringOk = 1271;
inline constexpr unsigned kStringDefaultSettings = 1274;
inline constexpr unsigned kStringSave = 1275;
inline constexpr unsigned kStringCancel = 1277;
inline constexpr unsigned kStringHelp = 1278;

// The product information box's lines and button
inline constexpr int kFirstInfoLine = 201;
inline constexpr int kInfoLineCount = 10;

const win::Resources& GuardWResources();
