#include "core/file_replacement.h"

#include <algorithm>

#include "platform/dos/errors.h"

namespace {

// Temporary names begin with a tilde, so they are never the target's. Under the lock every
// earlier one is a leftover and removed, so the first name is nearly always free; a name
// that cannot be removed (a directory, a file of another user) is passed over, and the
// numbers go on far past anything a directory holds.
constexpr int kTemporaryNameTries = 100000;

std::string TemporaryName(const std::string& target, int attempt) {
  std::string name = "~" + dos::NameOf(target);
  if (attempt > 0) name += "." + std::to_string(attempt);
  return dos::JoinPath(dos::DirectoryOf(target), name + ".tmp");
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a name in the target's directory is one of the target's temporary names.
bool IsTemporaryNameOf(const std::string& target, const std::string& name) {
  const std::string head = "~" + dos::NameOf(target);
  const std::string tail = ".tmp";
  if (name.size() < head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  return middle.empty() || (middle[0] == '.' && AllDigits(middle.substr(1)));
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& path) : target_(dos::FollowLinks(path)), lock_(target_) {}

TFileReplacement::~TFileReplacement() {
  if (!temporary_.empty() && !committed_) dos::Remove(temporary_);
}

bool TFileReplacement::CanReplace() const {
  if (!dos::Exists(target_)) return dos::CanCreateIn(dos::DirectoryOf(target_));
  if (!dos::IsRegularFile(target_)) {
    dos::SetLastError(dos::kErrorPermissionDenied);
    return false;
  }
  return dos::CanWrite(target_);
}

void TFileReplacement::RemoveLeftovers() const {
  const std::string directory = dos::DirectoryOf(target_);
  for (const std::string& name : dos::NamesIn(directory)) {
    std::string path = dos::JoinPath(directory, name);
    if (IsTemporaryNameOf(target_, name) && dos::IsRegularFile(path)) dos::Remove(path);
  }
}

bool TFileReplacement::Create(dos::File& file) {
  switch (lock_.Take()) {
    case SaveLockState::Busy: dos::SetLastError(dos::kErrorBeingSaved); return false;
    case SaveLockState::Held: RemoveLeftovers(); break;
    case SaveLockState::Unavailable: break;  // the create below fails as it must
  }
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string name = TemporaryName(target_, attempt);
    if (file.Open(name, dos::OpenMode::CreateNewBinary)) {
      temporary_ = name;
      // The new version never lets more people read it than the file it replaces (a
      // profile carries the password code), not even while it is written.
      return !dos::Exists(target_) || dos::CopyPermissions(target_, temporary_);
    }
    if (dos::LastError() != dos::kErrorFileExists) return false;
  }
  return false;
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
  // The rename itself is only kept once the directory is on the disk.
  return dos::SyncToDisk(dos::DirectoryOf(target_));
}
