// The current drive and directory, and a way to come back to them.
#pragma once

#include <string>

namespace dos {

// The current directory with its drive (on this system: an absolute path), or "".
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);  // sets LastError on failure

// Remembers the current directory at construction; Restore() goes back to it.
class SavedDirectory {
 public:
  SavedDirectory() : path_(CurrentDirectory()) {}
  const std::string& path() const { return path_; }
  bool Restore() const { return !path_.empty() && ChangeDirectory(path_); }

 private:
  std::string path_;
};

}  // namespace dos
