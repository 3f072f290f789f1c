// The two passwords a site builds the kit with (the installation password and the master
// old password), as tests type them: the administrators compare them exactly or ignoring
// case, so the tests type them in other cases too. Under any build settings the tests type
// the build's own passwords.
#pragma once

#include <cctype>
#include <string>

#include "build_settings.h"

namespace test {

inline const std::string kInstallationPassword = vigilor::build::kInstallationPassword;
inline const std::string kMasterOldPassword = vigilor::build::kMasterOldPassword;

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first letter as it is, the others in small letters ("Kotry").
inline std::string Capitalized(std::string text) {
  if (text.empty()) return text;
  return text.substr(0, 1) + Lower(text.substr(1));
}

// Capital and small letters by turns, from a capital ("KoTrY").
inline std::string MixedCase(std::string text) {
  for (std::size_t i = 1; i < text.size(); i += 2)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  return text;
}

}  // namespace test
