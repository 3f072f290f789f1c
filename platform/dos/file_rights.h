// Who a file belongs to and who may use it, carried from a file to the one that replaces it
// or stands beside it (its new version, its lock), so that everyone who could save a file
// can save it again after another user's save.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

struct FileRights {
  bool known = false;  // false: no file to take them from
  std::uint32_t owner = 0, group = 0;
  std::uint32_t mode = 0;  // the permission bits, 07777
};

// The rights of the file at path (a name in the system's encoding), its links followed.
FileRights RightsOfSystemPath(const std::string& systemPath);

// Gives an open file the group and permission bits of rights, and its owner where the user
// may (root): the group where the user is a member, and where not, the bits without the
// group's set-group bit; a step the user may not take is left out without a word.
void GiveRights(int fd, const FileRights& rights);

// Gives a file just created in a directory the bits a new file gets there: those the
// creator's file mode creation mask leaves, and the group's read and write bits too when
// the directory is its group's to write (setgid, or the creator's group): then every
// member who can save in the directory can save the file again.
void GiveNewFileRights(int fd, const std::string& systemDirectory);

// Random letters for a name nobody can guess or take in advance (made with O_EXCL).
std::string RandomNamePart();

}  // namespace dos
