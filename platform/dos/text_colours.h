// The 16 colours of a text attribute (the PC's order: blue 1, green 2, red 4, bright 8)
// and a terminal's 16 ANSI colours (red 1, green 2, blue 4, bright 8): the same colours
// with the red and blue bits swapped, so one function turns either into the other.
#pragma once

namespace dos {

int AnsiColourOf(int pcColour);
inline int PcColourOf(int ansiColour) { return AnsiColourOf(ansiColour); }

}  // namespace dos
