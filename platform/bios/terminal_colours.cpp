/*
 * Asks terminfo for the colour count; a missing entry or a negative answer counts as no colours.
 */
#include "platform/bios/terminal_colours.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace bios {

bool TerminalShowsColours() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return colours >= 8;
}

}  // namespace bios
