/*
 * Expands command operands into one flat list of paths. Operands that are not directories, or
 * every operand when walking is off, go in as named, with no test of their ending; directories are
 * searched depth first. The recursion appends to one shared list, and a directory that cannot be
 * read is reported, counted and passed over while the walk goes on.
 */
#include "tools/vigprof/profile_walk.h"

#include <algorithm>

#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "tools/vigprof/output.h"

namespace {

void Walk(const std::string& directory, ProfileList& list) {
  std::vector<dos::DirectoryEntry> entries;
  if (!dos::EntriesIn(directory, entries)) {
    const char* reason = dos::ErrorText(dos::LastError());
    WriteLine(stderr, "vigprof: " + directory + ": cannot read the directory" + (reason ? std::string(": ") + reason : ""));
    ++list.unreadable;
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const dos::DirectoryEntry& a, const dos::DirectoryEntry& b) { return a.name < b.name; });
  for (const dos::DirectoryEntry& entry : entries) {
    std::string path = dos::JoinPath(directory, entry.name);
    if (entry.kind == dos::EntryKind::Directory) Walk(path, list);
    else if (entry.kind == dos::EntryKind::File && HasProfileName(entry.name)) list.files.push_back(std::move(path));
  }
}

}  // namespace

bool HasProfileName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  // Only A to Z are lowered, whatever the locale, so "SITE.PRF" yields ".prf" and matches.
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return end == ".prf";
}

ProfileList ListProfiles(const Arguments& operands, bool walkDirectories) {
  ProfileList list;
  for (const std::string& operand : operands) {
    if (walkDirectories && dos::IsDirectory(operand)) Walk(operand, list);
    else list.files.push_back(operand);
  }
  return list;
}
