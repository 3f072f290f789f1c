// Keys one at a time out of what the terminal sends, for a BIOS wait that takes one key
// and leaves the rest for the program below, as the keyboard buffer does.
#pragma once

#include <cstddef>
#include <string_view>

namespace bios {

// The length of the first key in the bytes: one character, one escape sequence of a key
// (a control sequence or SS3 sequence: cursor and function keys, mouse reports, the
// keyboard protocol's keys), or ESC and a character, which the terminal sends for Alt and
// that key. An ESC followed by a control character (a second ESC, a return) is the ESC
// key alone. 0 when the bytes are the start of a key that is not complete yet; with final
// set (nothing more is coming) they are taken as they stand.
size_t FirstKeyLength(std::string_view bytes, bool final);

}  // namespace bios
