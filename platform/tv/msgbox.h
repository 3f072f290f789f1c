// The message box: a modal dialog with a text and up to four buttons.
#pragma once

#include <string>

#include "platform/tv/geometry.h"
#include "platform/tv/event.h"

namespace tv {

inline constexpr ushort mfWarning = 0x0000;
inline constexpr ushort mfError = 0x0001;
inline constexpr ushort mfInformation = 0x0002;
inline constexpr ushort mfConfirmation = 0x0003;
inline constexpr ushort mfYesButton = 0x0100;
inline constexpr ushort mfNoButton = 0x0200;
inline constexpr ushort mfOKButton = 0x0400;
inline constexpr ushort mfCancelButton = 0x0800;

inline constexpr int kMessageButtonWidth = 16;
inline constexpr int kMessageButtonGap = 2;

// Shows the text in a box of the given bounds (relative to the desktop), titled by its
// kind, with a button for every button bit, the first of them focused. The text stands
// at 3, 2 to width-2, height-3; the buttons, 16 columns wide and 2 rows high with two
// columns between them, are centred on row height-3. Answers the command of the button
// pressed, or cmCancel when the box is closed with Esc.
ushort messageBoxRect(const TRect& bounds, const std::string& text, ushort options);

}  // namespace tv
