// A new version of a file, written beside it under a temporary name and put in its place
// only once it is complete and on the disk: until then the file stays as it was, and a
// replacement that is not committed removes its temporary file. A file reached through
// symbolic links is replaced where they lead; the links stay.
//
// The replacement holds the file's save lock (core/save_lock.h) from Create to its end, so
// two programs never replace one file at once; under the lock it removes the temporary
// files of replacements that died part way ("~NAME.RANDOM.tmp", "~NAME.lck.RANDOM.tmp", and
// the "~NAME.tmp" and "~NAME.N.tmp" of older versions), which no living save can own. It
// reads the directory for them only where a save died: when the lock file was found left
// behind (a save that ends removes it), or an older version's "~NAME.tmp" is there; a save
// among many files costs no more than one alone. The new version's name is random and made
// exclusively: nobody can fill the names in advance.
//
// The new version has the group and the permission bits of the file it replaces (and its
// owner, for root); a new file those of a new file in its directory, writable by the
// directory's group where the directory is that group's.
#pragma once

#include <string>

#include "core/save_lock.h"
#include "platform/dos/file.h"

// Whether a new file could be made where path is named, without touching that name: a file
// without a name is made in the directory and dropped (where the file system has none, one
// of the name's own temporary names, removed at once), so nothing the test does can be left
// under the name or touch a file another program saves there, even when it is killed. False
// with LastError() when it cannot be made.
bool NewFileCanBeMadeBeside(const std::string& path, const std::string& directory);

// Removes what dead replacements of a file left beside it (its temporary files and its
// lock file) when its lock can be had at once: under the lock no living replacement owns
// them. Nothing happens while another program replaces it, where no lock file (nor an older
// version's copy) was left, or where the user cannot write. A save clears password.dat's
// so, as it clears its own.
void ClearLeftoversOf(const std::string& path);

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
  // yet in a directory that takes new ones, reached through no link that the system's
  // protection of links refuses (dos::RefusedLink). False with LastError(), as an open for
  // writing would fail.
  bool CanReplace() const;
  // Takes the save lock (false with kErrorBeingSaved when another program keeps it, or
  // with the refusal in LockRefusal() when no lock can be had), removes the leftovers of
  // dead saves, then creates the temporary file beside the target, exclusively, with the
  // target's rights, and opens it for writing.
  bool Create(dos::File& file);
  // Why Create could not take the lock, when it could not.
  const SaveLockRefusal& LockRefusal() const { return lock_.Refusal(); }
  // Puts the temporary file in the target's place: the file's bytes go to the disk first,
  // the directory's record of the rename after it. The file must be closed. True once the
  // rename is made: the file is replaced, even when the directory's flush after it failed
  // (Confirmed() false: the system could not confirm that the rename is on the disk).
  bool Commit();
  bool Confirmed() const { return confirmed_; }
  int ConfirmError() const { return confirmError_; }  // the failed flush's error

 private:

  std::string target_;
  std::string refusedLink_;
  TSaveLock lock_;
  std::string temporary_;
  bool committed_ = false;
  bool confirmed_ = false;
  int confirmError_ = 0;
};
