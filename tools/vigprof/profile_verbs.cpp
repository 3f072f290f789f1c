// records and show: a profile as the store holds it, and as a dialog would show it.
#include <cstdio>
#include <string>

#include "core/crc_stamp.h"
#include "core/os2_profile_file.h"
#include "core/profile_settings.h"
#include "core/profile_store.h"
#include "platform/dos/code_page.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "tools/vigprof/verbs.h"

namespace {

int PrintToStderr(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  return 0;
}

// Loads a profile through the store; false (with the reason on standard error) when the
// file cannot be read. A missing file is refused here although the store keeps quiet
// about it: for a script it is an error.
bool LoadProfile(const std::string& path, TProfileStore& store) {
  bool failed = false;
  store.SetReporter([&failed](const char* message) {
    failed = true;
    return PrintToStderr(message);
  });
  if (!dos::Exists(path)) {
    std::fprintf(stderr, "vigprof: %s: %s\n", path.c_str(), dos::ErrorText(dos::kErrorNoSuchFile));
    return false;
  }
  store.Load(path.c_str());
  return !failed;
}

void PrintRefusal(const std::string& path, Administrator administrator, OpenOutcome outcome) {
  std::fprintf(stderr, "vigprof: %s: %s\n", path.c_str(), OpenOutcomeText(administrator, outcome));
}

// The settings as that administrator reads them: the Windows and DOS administrators through
// the profile store, the OS/2 administrator with its own strict reader. Each refuses a file
// without the seal record, as its Open does.
bool ReadSettingsAs(Administrator administrator, const std::string& path,
                    ProfileSettings& settings) {
  if (administrator != Administrator::Admin) {
    TProfileStore store(nullptr, nullptr, StoreMessagesOf(administrator));
    if (!LoadProfile(path, store)) return false;
    if (!store.FindValue(record::kSeal)) {
      PrintRefusal(path, administrator, OpenOutcome::NotAProfile);
      return false;
    }
    settings = ReadSettings(store, administrator);
    return true;
  }
  Os2ProfileState state;
  Os2ReadResult read = ReadProfileFile(state, path.c_str());
  if (read.result == kReadNotOpened) {
    PrintRefusal(path, administrator, read.outcome);
    return false;
  }
  settings = state.settings;
  return true;
}

void PrintStamp(const std::string& path) {
  int status = CheckStamp(path);
  if (status == kStampDone)
    std::printf("stamp=valid\n");
  else if (status == kStampModified)
    std::printf("stamp=modified\n");
  else
    std::printf("stamp=error %d\n", status);
}

const char* FlagText(int flag) {
  return flag == kFlagSet ? "1" : flag == kFlagCleared ? "0" : "unset";
}

}  // namespace

bool ParseAdministrator(const std::string& name, Administrator& administrator) {
  if (name == "guardw") administrator = Administrator::GuardW;
  else if (name == "guardd") administrator = Administrator::GuardD;
  else if (name == "admin") administrator = Administrator::Admin;
  else return false;
  return true;
}

const RecordFileMessages& StoreMessagesOf(Administrator administrator) {
  return administrator == Administrator::GuardD ? kGuardDStoreMessages : kGuardWStoreMessages;
}

int RunRecords(const Arguments& args) {
  if (args.size() != 1) return UsageError("records takes one FILE");
  TProfileStore store;
  if (!LoadProfile(args[0], store)) return kExitUsage;
  for (const char* line = store.First(); line; line = store.Next()) std::printf("%s\n", line);
  return kExitOk;
}

int RunShow(const Arguments& args) {
  Administrator administrator = Administrator::GuardW;
  std::string file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--as") {
      if (i + 1 >= args.size() || !ParseAdministrator(args[i + 1], administrator))
        return UsageError("--as takes guardw, guardd or admin");
      ++i;
    } else if (file.empty()) {
      file = args[i];
    } else {
      return UsageError("show takes one FILE");
    }
  }
  if (file.empty()) return UsageError("show takes one FILE");
  ProfileSettings settings;
  if (!ReadSettingsAs(administrator, file, settings)) return kExitUsage;
  std::printf("kind=%s\n", settings.kind == ProfileKind::Master ? "master" : "user");
  for (int i = 0; i < kSettingCount; ++i)
    std::printf("%s=%s\n", kSettings[i].key, FlagText(settings.flags[i]));
  std::printf("%s=%s\n", record::kCommand, dos::OemToUtf8(settings.command).c_str());
  PrintStamp(file);
  return kExitOk;
}
