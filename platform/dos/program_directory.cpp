/*
 * Reads the running program's path from the /proc/self/exe link, converts it to the set that names
 * are kept in, and cuts it down to its directory.
 */
#include "platform/dos/program_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/system_text.h"

namespace dos {

std::string ProgramPath() {
  char buffer[PATH_MAX + 1];
  // readlink writes no terminating zero, so the string is built from the length it returns.
  ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return std::string();
  std::string systemPath(buffer, static_cast<std::size_t>(length));
  std::string path;
  if (FromSystemName(systemPath, path)) return path;
  // FromSystemName fails only when a set for names has been chosen, so NamesCharacterSet() holds a
  // value here.
  std::fprintf(stderr, "%s: the program's path holds a character that %s lacks\n",
               systemPath.c_str(), NameOf(*NamesCharacterSet()));
  std::exit(1);
}

std::string ProgramDirectoryOf(const std::string& programPath) {
  if (programPath.empty()) return programPath;
  auto slash = programPath.find_last_of('/');
  if (slash == std::string::npos) return ".";  // a bare name lies in the current directory
  if (slash == 0) return "/";
  return programPath.substr(0, slash);
}

std::string ProgramDirectory() { return ProgramDirectoryOf(ProgramPath()); }

}  // namespace dos
