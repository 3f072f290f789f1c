#include "core/profile_workflow.h"

#include <initializer_list>

#include "core/crc_stamp.h"
#include "core/file_replacement.h"
#include "core/save_lock.h"
#include "core/sealed_save.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"

namespace {

// The whole of a plain file as it is now, in one read from one open file; none when there
// is no file to read (a pipe or a device is never read: it could block or never end), when
// it is larger than any profile, or when a read fails.
std::optional<std::string> ContentsOf(const std::string& path) {
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadPlainBinary)) return std::nullopt;
  const long length = file.Length();
  if (length < 0 || length > kMostProfileBytes) return std::nullopt;
  std::string contents;
  char block[16384];
  long got;
  while ((got = file.Read(block, sizeof block)) > 0) contents.append(block, static_cast<std::size_t>(got));
  if (got < 0) return std::nullopt;
  return contents;
}

// The text with each %s in turn replaced by the next value.
std::string Filled(const char* text, std::initializer_list<std::string> values) {
  if (!text) return "";
  std::string filled(text);
  std::size_t from = 0;
  for (const std::string& value : values) {
    auto at = filled.find("%s", from);
    if (at == std::string::npos) break;
    filled.replace(at, 2, value);
    from = at + value.size();
  }
  return filled;
}

// The DOS administrator's directory of a name: up to its last separator or drive colon.
std::string DosDirectoryOf(const std::string& name) {
  auto cut = name.find_last_of("/:");
  if (cut == std::string::npos) return ".";
  return name.substr(0, cut + 1);
}

}  // namespace

TProfileWorkflow::TProfileWorkflow(Administrator administrator, TProfileStore* store,
                                   TPasswordStore& passwords, TWorkflowDialogs& dialogs)
    : administrator_(administrator), store_(store), passwords_(passwords), dialogs_(dialogs) {}

OpenResult TProfileWorkflow::Open(const std::string& name) {
  OpenResult result;
  if (name.empty()) {
    result.outcome = OpenOutcome::NoName;
    return result;
  }
  if (administrator_ == Administrator::GuardD && name.find(' ') != std::string::npos) {
    result.outcome = OpenOutcome::BlankInName;
    return result;
  }
  OpenOutcome refusal = OpenOutcome::BadPath;
  switch (Classify(name, refusal)) {
    case Existence::Refused: result.outcome = refusal; return result;
    case Existence::New: return OpenNew(name);
    case Existence::Exists: return OpenExisting(name);
  }
  return result;
}

TProfileWorkflow::Existence TProfileWorkflow::Classify(const std::string& name,
                                                       OpenOutcome& refusal) {
  switch (administrator_) {
    case Administrator::GuardW: return ClassifyGuardW(name, refusal);
    case Administrator::GuardD: return ClassifyGuardD(name, refusal);
    case Administrator::Admin: return ClassifyAdmin(name, refusal);
  }
  return Existence::Refused;
}

// The Windows administrator: a file that can be found exists; a new one needs a full path
// (here an absolute one) where a file can be created.
TProfileWorkflow::Existence TProfileWorkflow::ClassifyGuardW(const std::string& name,
                                                             OpenOutcome& refusal) {
  if (dos::Exists(name)) return Existence::Exists;
  if (name[0] != '/') {
    refusal = OpenOutcome::NoDrive;
    return Existence::Refused;
  }
  // A link that leads nowhere is no place for a new profile; the test of the directory
  // never touches the name itself.
  if (dos::IsNamed(name) || !NewFileCanBeMadeBeside(name, dos::DirectoryOf(name))) {
    refusal = OpenOutcome::BadPath;
    return Existence::Refused;
  }
  return Existence::New;
}

// The DOS administrator: a file that may be read and written exists; a missing one is new
// when the probe file can be made in its directory.
TProfileWorkflow::Existence TProfileWorkflow::ClassifyGuardD(const std::string& name,
                                                             OpenOutcome& refusal) {
  // A directory, or a name the system cannot take as a path (too long, a file where a
  // directory should be), can never become a profile: an invalid path, not a store error.
  if (dos::IsDirectory(name)) {
    refusal = OpenOutcome::BadPath;
    return Existence::Refused;
  }
  if (dos::CanReadAndWrite(name)) return Existence::Exists;
  int error = dos::LastError();
  // A name that the locale's encoding cannot write (α under Latin-1) names no file either.
  if (error == dos::kErrorPathNotFound || error == dos::kErrorInvalidArgument) {
    refusal = OpenOutcome::BadPath;
    return Existence::Refused;
  }
  if (error == dos::kErrorNoSuchFile) {
    if (NewFileCanBeMadeBeside(name, DosDirectoryOf(name))) return Existence::New;
    refusal = OpenOutcome::BadPath;
    return Existence::Refused;
  }
  if (error == dos::kErrorPermissionDenied) {
    refusal = OpenOutcome::AccessDenied;
    return Existence::Refused;
  }
  return Existence::Exists;
}

// The OS/2 administrator: a file that opens for reading and writing exists; otherwise it
// is new when it can be created (so a read-only profile is an invalid path).
TProfileWorkflow::Existence TProfileWorkflow::ClassifyAdmin(const std::string& name,
                                                            OpenOutcome& refusal) {
  dos::File file;
  if (file.Open(name, dos::OpenMode::ReadWriteBinary)) return Existence::Exists;
  if (!dos::IsNamed(name) && NewFileCanBeMadeBeside(name, dos::DirectoryOf(name))) return Existence::New;
  refusal = OpenOutcome::BadPath;
  return Existence::Refused;
}

OpenResult TProfileWorkflow::OpenNew(const std::string& name) {
  OpenResult result;
  if (administrator_ == Administrator::GuardW) {
    store_->Load(name.c_str());  // a missing file: an empty store bound to the name
  } else if (store_) {
    store_->Clear();
    store_->SetFileName(name.c_str());
  } else {
    os2_.keptLines.clear();
  }
  ProfileKind kind = ProfileKind::Master;
  if (!dialogs_.AskKind(kind)) {
    result.outcome = OpenOutcome::Cancelled;
    return result;
  }
  name_ = name;
  contentsAsOpened_.reset();
  commandAsOpened_.clear();
  result.settings = NewProfileSettings(kind);
  if (!store_) os2_.settings = result.settings;
  result.outcome = kind == ProfileKind::Master ? OpenOutcome::NewMaster : OpenOutcome::NewUser;
  return result;
}

OpenResult TProfileWorkflow::OpenExisting(const std::string& name) {
  OpenResult result;
  // One read: what is loaded, what the stamp is checked on and what the next Save compares
  // with are the same bytes, so a save that lands while the profile opens is never missed.
  // A file that cannot be read so (not a plain file, larger than any profile, a failing
  // read) goes to the readers, which say why.
  std::optional<std::string> contents = ContentsOf(name);
  if (!store_) {
    Os2ReadResult read = contents ? ReadProfileContents(os2_, *contents) : ReadProfileFile(os2_, name.c_str());
    if (read.result == kReadNotOpened) {
      result.outcome = read.outcome;
      return result;
    }
    result.stampMismatch = read.result == kReadModified;
    result.settings = os2_.settings;
  } else {
    if (contents)
      store_->LoadContents(name.c_str(), *contents);
    else
      store_->Load(name.c_str());
    if (store_->TooLarge()) {
      result.outcome = OpenOutcome::TooLarge;
      return result;
    }
    if (!store_->FindValue(record::kSeal)) {
      result.outcome = OpenOutcome::NotAProfile;
      return result;
    }
    result.stampMismatch = (contents ? CheckStampOfText(*contents) : CheckStamp(name)) != kStampDone;
    result.settings = ReadSettings(*store_, administrator_);
  }
  name_ = name;
  contentsAsOpened_ = contents ? contents : ContentsOf(name);
  commandAsOpened_ = result.settings.command;
  result.outcome = result.settings.kind == ProfileKind::Master ? OpenOutcome::OpenedMaster
                                                               : OpenOutcome::OpenedUser;
  return result;
}

bool TProfileWorkflow::RunPasswordStep(std::string& code) {
  PasswordStepStart start = passwords_.BeginSavePasswordStep();
  if (start.message.Shown()) dialogs_.ShowPasswordMessage(start.message);
  if (start.dialog == PasswordDialog::None) return false;
  return dialogs_.RunPasswordDialog(start.dialog, code);
}

// A value the user gave that the file cannot keep; a record or kept line that goes back
// exactly as it was read always passes.
std::optional<std::string> TProfileWorkflow::RefusedRecord(const ProfileSettings& settings) {
  if (!IsStorableValue(settings.command) && settings.command != commandAsOpened_) return std::string(record::kCommand);
  if (!store_) return std::nullopt;  // ADMIN's kept lines are all as read
  std::optional<std::string> line = store_->FirstUnstorableLine();
  if (!line) return std::nullopt;
  std::string key;
  return store_->KeyOf(line->c_str(), key) ? key : *line;
}

// The contents, not only the time stamp, tell: a change within one tick of the clock, or
// a copy that keeps the time, shows too, and a file merely touched does not ask.
bool TProfileWorkflow::SavedElsewhereSinceOpened() const { return ContentsOf(name_) != contentsAsOpened_; }

SaveResult TProfileWorkflow::Save(ProfileKind kind, const ProfileSettings& settings) {
  SaveResult result;
  // A value that would forge records of its own is refused before anything happens,
  // password.dat included.
  if (std::optional<std::string> refused = RefusedRecord(settings)) {
    result.outcome = SaveOutcome::ValueRefused;
    result.refusedRecord = *refused;
    return result;
  }
  // A stranger's link in a directory that everyone may write could send the save anywhere:
  // it is followed only as the system would follow it.
  if (std::string link = dos::RefusedLink(name_); !link.empty()) {
    result.outcome = SaveOutcome::LinkRefused;
    result.namedFile = link;
    return result;
  }
  // From the password step to the last rename no other program saves this profile.
  TSaveLock lock(dos::FollowLinks(name_));
  switch (lock.Take()) {
    case SaveLockState::Held: break;
    case SaveLockState::Busy: result.outcome = SaveOutcome::Busy; return result;
    case SaveLockState::Refused:
      if (lock.Refusal().what == SaveLockRefusal::What::Path) return CannotCreateResult(lock.Refusal().error);
      return RefusedSaveResult(lock.Refusal());
  }
  if (SavedElsewhereSinceOpened() && !dialogs_.ConfirmOverwrite()) {
    result.outcome = SaveOutcome::OverwriteDeclined;
    return result;
  }
  std::string code;
  if (!RunPasswordStep(code)) return result;  // PasswordNotConfirmed: nothing written
  // What a dead change of the password left beside password.dat goes as a profile's does.
  ClearLeftoversOf(passwords_.FilePath());
  if (store_) {
    result = WriteThroughStore(kind, settings, code);
  } else {
    os2_.settings = settings;
    os2_.settings.kind = kind;
    os2_.passwordCode = code;
    Os2WriteResult written = WriteProfileFile(os2_, name_.c_str());
    result.outcome = written.outcome;
    result.cannotCreate = written.cannotCreate;
  }
  // What this save wrote is what the next one compares with.
  if (IsSaved(result.outcome)) {
    contentsAsOpened_ = ContentsOf(name_);
    commandAsOpened_ = settings.command;
  }
  return result;
}

// A profile whose directory is not there: the write's own message, as writing it would fail.
SaveResult TProfileWorkflow::CannotCreateResult(int error) {
  SaveResult result;
  result.outcome = SaveOutcome::WriteFailed;
  dos::SetLastError(error);
  if (store_)
    store_->Report(store_->Messages().openForOutput, name_.c_str());
  else
    result.cannotCreate = true;
  return result;
}

SaveResult TProfileWorkflow::WriteThroughStore(ProfileKind kind, const ProfileSettings& settings,
                                               const std::string& code) {
  if (kind == ProfileKind::Master)
    WriteMasterProfile(*store_, settings, code.c_str());
  else
    WriteUserProfile(*store_, settings, code.c_str(), administrator_);
  const char* name = name_.c_str();
  SealedSaveResult saved =
      SaveSealed(name_, [&](dos::File& file) { return store_->WriteLines(file, name); });
  if (saved.cannotCreate) {
    dos::SetLastError(saved.error);
    store_->Report(store_->Messages().openForOutput, name);
  }
  SaveResult result;
  result.outcome = saved.outcome;
  result.namedFile = saved.refusal.file;
  result.reason = saved.refusal.reason;
  return result;
}

SaveResult RefusedSaveResult(const SaveLockRefusal& refusal) {
  SaveResult result;
  const bool directory = refusal.what == SaveLockRefusal::What::Directory;
  result.outcome = directory ? SaveOutcome::DirectoryNotWritable : SaveOutcome::LockRefused;
  result.namedFile = refusal.file;
  result.reason = refusal.reason;
  return result;
}

std::string SaveResultText(Administrator administrator, const SaveResult& saved,
                           const std::string& profileName) {
  if (saved.cannotCreate) return kAdminCannotCreateText;
  const char* text = SaveOutcomeText(administrator, saved.outcome);
  switch (saved.outcome) {
    case SaveOutcome::ValueRefused: return Filled(text, {saved.refusedRecord});
    case SaveOutcome::LockRefused:
    case SaveOutcome::DirectoryNotWritable: return Filled(text, {saved.namedFile, saved.reason});
    case SaveOutcome::LinkRefused: return Filled(text, {saved.namedFile});
    default: return Filled(text, {profileName});
  }
}
