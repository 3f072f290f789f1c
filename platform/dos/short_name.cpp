/*
 * Cuts only the last component of a path; the directories before it pass unchanged.
 */
#include "platform/dos/short_name.h"

namespace dos {

std::string CutToShortName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(start);
  // The first dot divides the name and later ones belong to the extension: "a.b.text" gives "a"
  // and "b.text", which is cut to "b.t".
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.size() > 8) base.resize(8);
  if (extension.size() > 3) extension.resize(3);
  std::string cut = dot == std::string::npos ? base : base + "." + extension;
  return path.substr(0, start) + cut;
}

}  // namespace dos
