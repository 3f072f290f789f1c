// Appending one line to a text file, opening and closing it around the write, so the
// file holds every line written before an abnormal end.
#pragma once

#include <string>

namespace dos {

// Creates the file when missing; false (with LastError set) when it cannot be written.
bool AppendLine(const std::string& path, const std::string& line);

}  // namespace dos
