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
#include "tools/vigprof/output.h"
#include "tools/vigprof/stamp_words.h"
#include "tools/vigprof/verbs.h"

namespace {

int PrintToStderr(const char* message) {
  WriteLine(stderr, message);
  return 0;
}

void PrintRefusal(const std::string& path, Administrator administrator, OpenOutcome outcome) {
  const char* text = OpenOutcomeText(administrator, outcome);
  WriteLine(stderr, "vigprof: " + path + ": " + (text ? text : "cannot be opened as a profile"));
}

// Loads a profile through the store; false (with the reason on standard error) when the
// file cannot be read or is too large for a profile. A missing file is refused here
// although the store keeps quiet about it: for a script it is an error.
bool LoadProfile(const std::string& path, TProfileStore& store, Administrator administrator = Administrator::GuardW) {
  bool failed = false;
  store.SetReporter([&failed](const char* message) {
    failed = true;
    return PrintToStderr(message);
  });
  if (!dos::Exists(path)) {
    WriteLine(stderr, "vigprof: " + path + ": " + dos::ErrorText(dos::kErrorNoSuchFile));
    return false;
  }
  store.Load(path.c_str());
  if (store.TooLarge()) {
    PrintRefusal(path, administrator, OpenOutcome::TooLarge);
    return false;
  }
  return !failed;
}

// The settings as that administrator reads them: the Windows and DOS administrators through
// the profile store, the OS/2 administrator with its own strict reader. Each refuses a file
// without the seal record, as its Open does.
bool ReadSettingsAs(Administrator administrator, const std::string& path,
                    ProfileSettings& settings) {
  if (administrator != Administrator::Admin) {
    TProfileStore store(nullptr, nullptr, StoreMessagesOf(administrator));
    if (!LoadProfile(path, store, administrator)) return false;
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

const char* FlagText(int flag) {
  return flag == kFlagSet ? "1" : flag == kFlagCleared ? "0" : "unset";
}

const char* KindWord(ProfileKind kind) { return kind == ProfileKind::Master ? "master" : "user"; }

// KEY=VALUE lines; with several files a file=FILE line first.
void PrintSettings(const std::string& file, const ProfileSettings& settings, int stamp) {
  if (!file.empty()) WriteLine("file=" + file);
  WriteLine(std::string("kind=") + KindWord(settings.kind));
  for (int i = 0; i < kSettingCount; ++i) WriteLine(std::string(kSettings[i].key) + "=" + FlagText(settings.flags[i]));
  WriteLine(std::string(record::kCommand) + "=" + OemForOutput(settings.command));
  const bool checked = stamp == kStampDone || stamp == kStampModified;
  WriteLine(std::string("stamp=") + StampWord(stamp) + (checked ? "" : " " + std::to_string(stamp)));
}

// One object: a set flag is true, a cleared one false, an unset one null.
void PrintSettingsJson(const std::string& file, const ProfileSettings& settings, int stamp) {
  Json flags = Json::object();
  for (int i = 0; i < kSettingCount; ++i) {
    int flag = settings.flags[i];
    flags[kSettings[i].key] = flag == kFlagNotSet ? Json() : Json(flag == kFlagSet);
  }
  Json object = StampJson(file, stamp);
  Json shown = {{"file", file}, {"kind", KindWord(settings.kind)}, {"settings", flags},
                {"command", dos::OemToUtf8(settings.command)}};
  for (auto& [key, value] : object.items()) {
    if (key != "file") shown[key] = value;
  }
  WriteJson(shown);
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
  bool json = false;
  Arguments files;
  for (const std::string& arg : args) {
    if (arg == "--json") json = true;
    else files.push_back(arg);
  }
  if (files.size() != 1) return UsageError("records takes one FILE");
  TProfileStore store;
  if (!LoadProfile(files[0], store)) return kExitUsage;
  for (const char* line = store.First(); line; line = store.Next()) {
    if (!json) {
      WriteLine(line);
      continue;
    }
    std::string key;
    store.KeyOf(line, key);
    const std::string value = std::string(line).substr(key.size() + 1);
    WriteJson({{"key", dos::OemToUtf8(key)}, {"value", dos::OemToUtf8(value)}});
  }
  return kExitOk;
}

int RunShow(const Arguments& args) {
  Administrator administrator = Administrator::GuardW;
  bool json = false;
  Arguments files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--as") {
      if (i + 1 >= args.size() || !ParseAdministrator(args[i + 1], administrator))
        return UsageError("--as takes guardw, guardd or admin");
      ++i;
    } else if (args[i] == "--json") {
      json = true;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) return UsageError("show takes one FILE or more");
  int exit = kExitOk;
  for (const std::string& file : files) {
    ProfileSettings settings;
    if (!ReadSettingsAs(administrator, file, settings)) {
      exit = kExitUsage;
      continue;
    }
    const int stamp = CheckStamp(file);
    if (json) PrintSettingsJson(file, settings, stamp);
    else PrintSettings(files.size() > 1 ? file : "", settings, stamp);
  }
  return exit;
}
