// The administrator's message box: 60 by 13, centred in the desktop.
#pragma once

#include <string>

#include "platform/tv/msgbox.h"

namespace guardd {

inline constexpr int kMessageBoxWidth = 60;
inline constexpr int kMessageBoxHeight = 13;

tv::ushort MessageBox(const std::string& text, tv::ushort options);
// The text formatted by printf rules into 500 characters first.
tv::ushort MessageBoxFormat(tv::ushort options, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace guardd
