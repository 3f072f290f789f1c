#include "core/os2_profile_file.h"

#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "core/crc_stamp.h"
#include "core/password.h"
#include "core/record_file.h"
#include "core/sealed_save.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"

namespace {

// The order of the settings in the OS/2 administrator's file, by their index in kSettings;
// the command stands between automatic disinfection and the log settings.
constexpr int kFlagsBeforeCommand[] = {0, 1, 2, 3, 5, 7, 8, 4, 6};
constexpr int kFlagsAfterCommand[] = {9, 10, 11};

constexpr const char* kRecognisedKeys[] = {record::kPassword, record::kPasswordString, "AA_00",
                                           "AA_01"};

int SettingIndex(const std::string& key) {
  for (int i = 0; i < kSettingCount; ++i)
    if (key == kSettings[i].key) return i;
  return -1;
}

bool IsRecognised(const std::string& key) {
  for (const char* known : kRecognisedKeys)
    if (key == known) return true;
  return false;
}

struct Line {
  std::string key;
  std::string value;
};

// The key is the text before the first full stop (at most 256 characters); a line without
// one is a key alone.
Line Split(const std::string& text) {
  auto stop = text.find('.');
  if (stop == std::string::npos || stop > 256) return {text, ""};
  return {text.substr(0, stop), text.substr(stop + 1)};
}

void SettleFlags(Os2ProfileState& state, const std::array<std::optional<std::string>, kSettingCount>& values) {
  bool master = state.settings.kind == ProfileKind::Master;
  for (int i = 0; i < kSettingCount; ++i) {
    int flag = values[i] ? ReadFlagValue(values[i]->c_str(), Administrator::Admin) : kFlagNotSet;
    if (flag == kFlagNotSet && master) flag = state.defaults[i];
    state.settings.flags[i] = flag;
  }
}

void AddFlag(std::vector<std::string>& records, const Os2ProfileState& state, int index) {
  int flag = state.settings.flags[index];
  if (flag == kFlagCleared || flag == kFlagSet)
    records.push_back(std::string(kSettings[index].key) + "." + std::to_string(flag));
}

}  // namespace

std::array<int, kSettingCount> Os2ProfileState::DefaultFlags() {
  std::array<int, kSettingCount> defaults{};
  for (int i = 0; i < kSettingCount; ++i) defaults[i] = kSettings[i].defaultValue;
  return defaults;
}

namespace {

// Reads the profile from an open file (of the disk or of contents read already); the
// stamp is checked by the caller's check.
Os2ReadResult ReadProfileFrom(Os2ProfileState& state, dos::File& file, const std::function<int()>& checkStamp) {
  // The kept lines are bounded by what a profile can be: a larger file is refused by its
  // size, or as soon as it holds more records than a profile store.
  if (file.Length() > kMostProfileBytes) return {kReadNotOpened, OpenOutcome::TooLarge};
  std::array<std::optional<std::string>, kSettingCount> values;
  bool sealed = false;
  std::string text;
  dos::ReadResult read;
  int records = 0;
  while ((read = file.ReadLine(text)) == dos::ReadResult::Line) {
    if (text.empty()) continue;  // an empty line carries no record
    if (++records > TLineList::kMaxLines) {
      state.keptLines.clear();
      return {kReadNotOpened, OpenOutcome::TooLarge};
    }
    Line line = Split(text);
    int setting = SettingIndex(line.key);
    if (line.key == record::kSeal) {
      sealed = true;
    } else if (line.key == record::kMaster) {
      state.settings.kind = line.value == "0" ? ProfileKind::User : ProfileKind::Master;
    } else if (setting >= 0) {
      values[setting] = line.value;
    } else if (line.key == record::kCommand) {
      state.settings.command = line.value;
    } else if (!IsRecognised(line.key)) {
      state.keptLines.push_back(text);
    }
  }
  file.Close();
  if (read == dos::ReadResult::Failed) return {kReadNotOpened, OpenOutcome::CannotRead};
  if (!sealed) return {kReadNotOpened, OpenOutcome::NotAProfile};
  SettleFlags(state, values);
  if (checkStamp() != 0) return {kReadModified, OpenOutcome::StampMismatch};
  bool master = state.settings.kind == ProfileKind::Master;
  return {kReadValid, master ? OpenOutcome::OpenedMaster : OpenOutcome::OpenedUser};
}

void StartReading(Os2ProfileState& state) {
  state.keptLines.clear();
  state.settings.command.clear();
  state.settings.kind = ProfileKind::User;
}

}  // namespace

Os2ReadResult ReadProfileFile(Os2ProfileState& state, const char* fileName) {
  StartReading(state);
  dos::File file;
  // Only a plain file holds a profile: a pipe would block the program and a device never
  // ends.
  if (!fileName || dos::IsPipeOrDevice(fileName) || !file.Open(fileName, dos::OpenMode::ReadText))
    return {kReadNotOpened, OpenOutcome::CannotRead};
  return ReadProfileFrom(state, file, [&] { return CheckStamp(fileName); });
}

Os2ReadResult ReadProfileContents(Os2ProfileState& state, const std::string& contents) {
  StartReading(state);
  dos::File file;
  file.OpenContents(contents);
  return ReadProfileFrom(state, file, [&] { return CheckStampOfText(contents); });
}

std::vector<std::string> Os2ProfileRecords(const Os2ProfileState& state) {
  bool master = state.settings.kind == ProfileKind::Master;
  std::vector<std::string> records;
  auto addText = [&](const char* key, const std::string& value) {
    if (master || !value.empty()) records.push_back(std::string(key) + "." + value);
  };
  addText("AA_00", kAdminHeaderLine1);
  addText("AA_01", kAdminHeaderLine2);
  records.push_back(std::string(record::kMaster) + (master ? ".1" : ".0"));
  for (int index : kFlagsBeforeCommand) AddFlag(records, state, index);
  addText(record::kCommand, state.settings.command);
  for (int index : kFlagsAfterCommand) AddFlag(records, state, index);
  addText(record::kPasswordString, state.passwordCode);
  records.push_back(std::string(record::kPassword) + ".1");
  // The last marker of a file is its seal: a kept line that holds one goes before the seal
  // record (as in the sorted files of the other administrators), never after it, where it
  // would take the stamp and leave the seal record unstamped.
  auto holdsMarker = [](const std::string& line) { return line.find(kStampMarker) != std::string::npos; };
  for (const std::string& kept : state.keptLines)
    if (holdsMarker(kept)) records.push_back(kept);
  records.push_back(std::string(record::kSeal) + "." + record::kSealPlaceholder);
  for (const std::string& kept : state.keptLines)
    if (!holdsMarker(kept)) records.push_back(kept);
  return records;
}

Os2WriteResult WriteProfileFile(const Os2ProfileState& state, const char* fileName) {
  // Computing the current code shows whether a CRC table can be had, before anything
  // is touched.
  std::string probe = state.passwordCode.empty() ? std::string("0") : state.passwordCode;
  std::string ignored;
  if (MakePasswordCode(probe, ignored) == kCodeNoTable)
    return {0, SaveOutcome::StampOutOfMemory, false};

  SealedSaveResult saved = SaveSealed(fileName, [&](dos::File& file) {
    for (const std::string& line : Os2ProfileRecords(state))
      if (!file.WriteLine(line)) return false;
    return file.Close();
  });
  if (IsSaved(saved.outcome)) return {1, saved.outcome, false};
  int result = saved.outcome == SaveOutcome::WriteFailed && !saved.cannotCreate ? saved.error : 0;
  return {result, saved.outcome, saved.cannotCreate};
}
