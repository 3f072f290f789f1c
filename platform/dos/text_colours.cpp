/*
 * Keeps the bits of 0x0A and trades 4 for 1 and 1 for 4, so 12 becomes 9.
 */
#include "platform/dos/text_colours.h"

namespace dos {

int AnsiColourOf(int colour) {
  int red = (colour & 4) ? 1 : 0, blue = (colour & 1) ? 4 : 0;
  return (colour & 0x0A) | red | blue;
}

}  // namespace dos
