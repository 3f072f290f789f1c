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

// Under the target's lock: every regular temporary file of the target is a dead save's (the
// lock file goes with the lock). The only step whose cost grows with the directory.
void RemoveLeftovers(const std::string& target) {
  const std::string directory = dos::DirectoryOf(target);
  for (const std::string& name : dos::NamesIn(directory)) {
    const std::string path = dos::JoinPath(directory, name);
    if (IsTemporaryNameOf(target, name) && dos::IsRegularFile(path)) dos::Remove(path);
  }
}

// The first of the numbered names older versions gave their new versions, nearly always the
// one they took; a save of theirs could die there without a lock file beside it.
bool OlderVersionLeftBehind(const std::string& target) {
  return dos::IsRegularFile(dos::JoinPath(dos::DirectoryOf(target), "~" + dos::NameOf(target) + kTemporarySuffix));
}

// Whether a save that died may have left files beside the target, once its lock is held: a
// save leaves its lock file whenever it does not end, so a lock file made anew says nothing
// was left, and the directory is not read.
bool MayHaveLeftovers(const TSaveLock& lock, const std::string& target) {
  return lock.FoundLeftBehind() || OlderVersionLeftBehind(target);
}

}  // namespace

void ClearLeftoversOf(const std::string& path) {
  const std::string target = dos::FollowLinks(path);
  if (!dos::IsNamed(TSaveLock::LockName(target)) && !OlderVersionLeftBehind(target)) return;
  TSaveLock lock(target);
  if (lock.Take(std::chrono::milliseconds(0)) == SaveLockState::Held && MayHaveLeftovers(lock, target))
    RemoveLeftovers(target);
}

bool NewFileCanBeMadeBeside(const std::string& path, const std::string& directory) {
  return dos::CanCreateUniqueIn(directory, TemporaryPrefix(path), kTemporarySuffix);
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
    case SaveLockState::Held:
      if (MayHaveLeftovers(lock_, target_)) RemoveLeftovers(target_);
      break;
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
