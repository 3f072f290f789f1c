// The profiles under directories: what check -r and the report look at.
#pragma once

#include <string>
#include <vector>

#include "tools/vigprof/verbs.h"

struct ProfileList {
  std::vector<std::string> files;
  int unreadable = 0;  // directories that could not be read (each reported on standard error)
};

// The files of the operands, in a stable order. A file operand stands as it is named. A
// directory operand, with walkDirectories, stands for every file under it whose name ends
// in ".prf" in any letter case: each directory's entries in byte order of their names, a
// directory's own profiles where its name falls. Links to files count as those files;
// links to directories are not followed.
ProfileList ListProfiles(const Arguments& operands, bool walkDirectories);

// Whether a name is a profile's: it ends in ".prf", in any letter case.
bool HasProfileName(const std::string& name);
