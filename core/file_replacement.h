// A new version of a file, written beside it under a temporary name and put in its place
// only once it is complete and on the disk: until then the file stays as it was, and a
// replacement that is not committed removes its temporary file. A file reached through
// symbolic links is replaced where they lead; the links stay.
//
// The replacement holds the file's save lock (core/save_lock.h) from Create to its end, so
// two programs never replace one file at once; under the lock it removes the temporary
// files of replacements that died part way ("~NAME.tmp", "~NAME.N.tmp"), which no living
// save can own.
#pragma once

#include <string>

#include "core/save_lock.h"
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
  // Takes the save lock (false with kErrorBeingSaved when another program keeps it),
  // removes the leftovers of dead saves, then creates the temporary file beside the target,
  // exclusively, with the target's permission bits, and opens it for writing.
  bool Create(dos::File& file);
  // Puts the temporary file in the target's place: the file's bytes go to the disk first,
  // the directory's record of the rename after it. The file must be closed.
  bool Commit();

 private:
  void RemoveLeftovers() const;

  std::string target_;
  TSaveLock lock_;
  std::string temporary_;
  bool committed_ = false;
};
