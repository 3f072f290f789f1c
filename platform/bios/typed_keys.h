// Keys one at a time out of what the terminal sends, for a BIOS wait that takes one key
// and leaves the rest for the program below, as the keyboard buffer does.
#pragma once

#include <cstddef>
#include <string_view>

namespace bios {

// The length of the first key in the bytes: one character, or one escape sequence of a
// key (a control sequence or SS3 sequence: cursor and function keys, mouse reports, the
// keyboard protocol's keys). An ESC followed by anything else is the ESC key alone: what
// comes behind it is typed on its own (a second ESC, a paste, fast typing). 0 when the
// bytes are the start of a key that is not complete yet; with final set (nothing more is
// coming) they are taken as they stand.
size_t FirstKeyLength(std::string_view bytes, bool final);

}  // namespace bios
