/*
 * Opens a box of fixed size in the middle of the desktop and returns the command that closed it,
 * or cmCancel when there is no desktop.
 */
#include "guardd/message_box.h"

#include <cstdarg>
#include <cstdio>

#include "platform/tv/program.h"

namespace guardd {

tv::ushort MessageBox(const std::string& text, tv::ushort options) {
  tv::TDeskTop* desk = tv::TProgram::deskTop;
  if (!desk) return tv::cmCancel;
  int left = (desk->size.x - kMessageBoxWidth) / 2;
  int top = (desk->size.y - kMessageBoxHeight) / 2;
  return tv::messageBoxRect(tv::TRect(left, top, left + kMessageBoxWidth, top + kMessageBoxHeight), text,
                            options);
}

tv::ushort MessageBoxFormat(tv::ushort options, const char* format, ...) {
  char text[500];
  va_list arguments;
  va_start(arguments, format);
  // At most 499 characters and the closing null fit; longer text is cut.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return MessageBox(text, options);
}

}  // namespace guardd
