// VIGNETCD, the resident DOS alert client: it opens socket 0x8717 long-lived, posts one
// listen with its event service routine and stays resident under the user's session.
// On an alert the routine answers the alert server, then (in text mode 3) pops the
// yellow-on-red window over the screen, waits for ESC, puts the screen back and posts
// the listen again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ipx/ipxpack.h"

namespace vignetcd {

inline constexpr uint8_t kLongLived = 0xFF;
inline constexpr uint8_t kWindowAttribute = 0x4E;  // yellow on red

// The window: saved rows 9 to 13, columns 8 to 67; the frame's corners at columns 10
// and 66; the alert text from row 11, column 11, inside the frame's 55 columns.
inline constexpr int kSavedTop = 9, kSavedLeft = 8, kSavedRows = 5, kSavedColumns = 60;
inline constexpr int kWindowTop = 9, kWindowLeft = 10, kWindowWidth = 55, kWindowHeight = 3;
inline constexpr int kTextRow = 11, kTextColumn = 11;

inline constexpr char alertMsg[] = " VIGNET CLIENT ";
inline constexpr char pressKeyMsg[] = "Press ESC to exit";

// Start-up up to going resident: the driver found, the socket opened long-lived and the
// listen posted. False when there is no driver or it refuses the socket (a resident copy
// holds it): the program then ends with status 0 and says nothing.
bool StartUp();

// Called by the IPX driver when the listen has completed.
void IpxEventServiceRoutine(ipxdos::ECB* completed);

void ParseIpxReceivePacket();
void PostMessageOnScreen();
void StoreScreenContents();
void RestoreScreenContents();
void DrawWindow(uint8_t top, uint8_t left, uint8_t width, uint8_t height);
void DisplayString(const char* text);
void PaintMessage();

// The session the client stays resident under: the user's shell (SHELL, else /bin/sh).
std::vector<std::string> ResidentSession();

}  // namespace vignetcd
