// Whether the terminal on standard output shows colours, by its description.
#pragma once

namespace bios {

// At least the eight colours in the terminal's description (TERM).
bool TerminalShowsColours();

}  // namespace bios
