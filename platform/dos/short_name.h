// DOS file names: eight characters before the extension and three after it; DOS
// cuts a longer name when the file is opened.
#pragma once

#include <string>

namespace dos {

// The path with its last component cut to at most eight characters of name and
// three of extension, as DOS opens it ("HELP/VIGDOS1013.HLP" -> "HELP/VIGDOS10.HLP").
std::string CutToShortName(const std::string& path);

}  // namespace dos
