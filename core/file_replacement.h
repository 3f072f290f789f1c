// A new version of a file, written beside it under a temporary name and put in its place
// only once it is complete: until then the file stays as it was, and a replacement that is
// not committed removes its temporary file. A file reached through symbolic links is
// replaced where they lead; the links stay.
#pragma once

#include <string>

#include "platform/dos/file.h"

class TFileReplacement {
 public:
  explicit TFileReplacement(const std::string& path);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The file that is replaced: the path with its links followed.
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }

  // Whether the target may be written: a regular file that is not read-only, or no file
  // yet in a directory that takes new ones. False with LastError(), as an open for
  // writing would fail.
  bool CanReplace() const;
  // Creates the temporary file beside the target, exclusively, with the target's permission
  // bits, and opens it for writing.
  bool Create(dos::File& file);
  // Puts the temporary file in the target's place. The file must be closed.
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};
