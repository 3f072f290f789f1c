// What a site's report tells of each profile file: its kind, whether its stamp matches,
// whether it carries the password code that password.dat holds now (a profile saved under
// an older password is stale: after a change of password it is the one to save again),
// its size and its time. One reading of the file gives all of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/profile_settings.h"

enum class CodeStanding {
  Current,  // the profile's AD_PASSWORD_STRING is password.dat's code
  Stale,    // it is another code
  Missing,  // the profile carries none (an empty value or no record)
  Unknown,  // password.dat gives no code to compare with, or the file could not be read
};

struct ProfileFacts {
  int stamp = 0;  // CheckStamp's status
  bool read = false;  // the file could be read: kind and code below are its own
  ProfileKind kind = ProfileKind::User;  // as the Windows administrator reads AD_MASTER
  std::string passwordCode;  // the AD_PASSWORD_STRING value, in the profile's code page
  CodeStanding code = CodeStanding::Unknown;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970, UTC
};

// Reads one profile file. currentCode: password.dat's code, none when it gives none.
// buffer: the caller's, kept for the next file so that a report of many allocates once.
ProfileFacts ReadProfileFacts(const std::string& path, const std::optional<std::string>& currentCode,
                              const CrcTable& table, std::vector<unsigned char>& buffer);

// password.dat's code in a program directory, by the Windows administrator's reading;
// none when the file is missing or holds no code.
std::optional<std::string> CurrentPasswordCode(const std::string& programDirectory);
