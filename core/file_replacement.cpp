#include "core/file_replacement.h"

#include "platform/dos/errors.h"

namespace {

std::string NameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary names begin with a tilde, so they are never the stamp's own names nor the
// target's; a name taken by another file is passed over, never reused.
constexpr int kTemporaryNameTries = 100;

std::string TemporaryName(const std::string& target, int attempt) {
  std::string name = "~" + NameOf(target);
  if (attempt > 0) name += "." + std::to_string(attempt);
  return dos::JoinPath(dos::DirectoryOf(target), name + ".tmp");
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& path) : target_(dos::FollowLinks(path)) {}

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

bool TFileReplacement::Create(dos::File& file) {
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
  if (!dos::ReplaceFile(temporary_, target_)) return false;
  committed_ = true;
  return true;
}
