// The current drive and directory, and a way to come back to them.
#pragma once

#include <string>

namespace dos {

// The current directory with its drive (on this system: an absolute path), or "".
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);  // sets LastError on failure

// Remembers the current directory at construction; Restore() goes back to it. It keeps
// the system's own name, which it never shows, so that any directory comes back.
class SavedDirectory {
 public:
  SavedDirectory();
  bool Restore() const;

 private:
  std::string systemPath_;
};

}  // namespace dos
