#include "core/file_replacement.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/dos/errors.h"

namespace {

bool AllHexDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

std::string TemporaryPrefix(const std::string& target) { return "~" + dos::NameOf(target) + "."; }
constexpr char kTemporarySuffix[] = ".tmp";

// Whether a name in the target's directory is one of the target's temporary names: its
// random ones, and the numbered ones of older versions.
bool IsTemporaryNameOf(const std::string& target, const std::string& name) {
  const std::string head = "~" + dos::NameOf(target);
  const std::string tail = kTemporarySuffix;
  if (name.size() < head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  // A lock file that was being made when its save died: "~NAME.lck.RANDOM.tmp".
  if (middle.rfind(".lck.", 0) == 0) middle.erase(0, 4);
  return middle.empty() || (middle[0] == '.' && AllHexDigits(middle.substr(1)));
}

// The names in the target's directory of its dead replacements' files.
std::vector<std::string> LeftoversOf(const std::string& target) {
  std::vector<std::string> left;
  const std::string directory = dos::DirectoryOf(target);
  for (const std::string& name : dos::NamesIn(directory))
    if (IsTemporaryNameOf(target, name) || name == dos::NameOf(TSaveLock::LockName(target)))
      left.push_back(dos::JoinPath(directory, name));
  return left;
}

// Under the target's lock: every regular temporary file is a dead save's (the lock file
// goes with the lock).
void RemoveLeftovers(const std::string& target) {
  const std::string lockName = TSaveLock::LockName(target);
  for (const std::string& path : LeftoversOf(target))
    if (path != lockName && dos::IsRegularFile(path)) dos::Remove(path);
}

}  // namespace

void ClearLeftoversOf(const std::string& path) {
  const std::string target = dos::FollowLinks(path);
  if (LeftoversOf(target).empty()) return;
  TSaveLock lock(target);
  if (lock.Take(std::chrono::milliseconds(0)) == SaveLockState::Held) RemoveLeftovers(target);
}

bool NewFileCanBeMadeBeside(const std::string& path, const std::string& directory) {
  dos::File probe;
  std::string made;
  if (!probe.CreateUnique(directory, TemporaryPrefix(path), kTemporarySuffix, made)) return false;
  probe.Close();
  dos::Remove(made);  // gone already when a save's clearing up came first: all the same
  return true;
}

TFileReplacement::TFileReplacement(const std::string& path)
    : target_(dos::FollowLinks(path)), refusedLink_(dos::RefusedLink(path)), lock_(target_) {}

TFileReplacement::~TFileReplacement() {
  if (!temporary_.empty() && !committed_) dos::Remove(temporary_);
}

bool TFileReplacement::CanReplace() const {
  if (!refusedLink_.empty()) {
    dos::SetLastError(dos::kErrorPermissionDenied);  // as the system refuses to follow it
    return false;
  }
  if (!dos::Exists(target_)) return dos::CanCreateIn(dos::DirectoryOf(target_));
  if (!dos::IsRegularFile(target_)) {
    dos::SetLastError(dos::kErrorPermissionDenied);
    return false;
  }
  return dos::CanWrite(target_);
}


bool TFileReplacement::Create(dos::File& file) {
  switch (lock_.Take()) {
    case SaveLockState::Busy: dos::SetLastError(dos::kErrorBeingSaved); return false;
    case SaveLockState::Refused: return false;  // never a save without its lock
    case SaveLockState::Held: RemoveLeftovers(target_); break;
  }
  const std::string directory = dos::DirectoryOf(target_);
  if (!file.CreateUnique(directory, TemporaryPrefix(target_), kTemporarySuffix, temporary_)) return false;
  // The new version never lets more people read it than the file it replaces (a profile
  // carries the password code), not even while it is written: it is its owner's alone
  // until it takes the rights of the file it replaces.
  file.TakeRights(dos::RightsOf(target_), directory);
  return true;
}

bool TFileReplacement::Commit() {
  if (temporary_.empty()) {
    dos::SetLastError(dos::kErrorBadFileNumber);
    return false;
  }
  // Without the flush a power cut after the rename could leave the name on an empty or
  // cut file where the disk does not keep data in order before names.
  if (!dos::SyncToDisk(temporary_)) return false;
  if (!dos::ReplaceFile(temporary_, target_)) return false;
  committed_ = true;
  // The rename itself is only kept once the directory is on the disk; the file is replaced
  // all the same, which its caller must not call "not saved".
  confirmed_ = dos::SyncToDisk(dos::DirectoryOf(target_));
  if (!confirmed_) confirmError_ = dos::LastError();
  return true;
}
