// The settings a profile carries, their keys, labels and defaults, and how each
// administrator reads them from and writes them into the profile store.
#pragma once

#include <array>
#include <string>

#include "core/administrator.h"
#include "core/profile_store.h"

enum class ProfileKind { Master, User };

// A flag's three values: set, cleared, and not set by a user profile.
inline constexpr int kFlagCleared = 0;
inline constexpr int kFlagSet = 1;
inline constexpr int kFlagNotSet = 2;

inline constexpr int kSettingCount = 12;
inline constexpr std::size_t kMaxCommandLength = 256;

struct SettingInfo {
  const char* group;
  const char* label;
  const char* key;
  int defaultValue;
};

// The twelve settings in the order in which the dialogs show them.
extern const std::array<SettingInfo, kSettingCount> kSettings;

// The command issued when a virus is found: its group, label and key.
extern const SettingInfo kCommandSetting;

// Keys and values of the control records that accompany the settings.
namespace record {
inline constexpr char kMaster[] = "AD_MASTER";
inline constexpr char kPassword[] = "AD_PASSWORD";
inline constexpr char kPasswordString[] = "AD_PASSWORD_STRING";
inline constexpr char kCommand[] = "LAN_MSG_CMD";
inline constexpr char kSeal[] = "ZZ_CRC";
inline constexpr char kSealPlaceholder[] = "CRCVMARK1111111111111111";
inline constexpr const char* kHeaderKeys[4] = {"AA_00", "AA_01", "AA_02", "AA_03"};
extern const char* const kHeaderLines[4];
}  // namespace record

struct ProfileSettings {
  std::array<int, kSettingCount> flags{};
  std::string command;
  ProfileKind kind = ProfileKind::Master;
};

// How one administrator reads a stored flag value (nullptr when the record is absent):
// 0, 1, or 2 for anything it does not accept.
int ReadFlagValue(const char* value, Administrator administrator);
int ReadFlag(TProfileStore& store, const char* key, Administrator administrator);
// Sets the key's value to the flag in decimal, adding the record when it is missing.
void WriteFlag(TProfileStore& store, const char* key, int value);

// The kind as one administrator reads an AD_MASTER value (nullptr when absent).
ProfileKind ReadKindValue(const char* value, Administrator administrator);
ProfileKind ReadKind(TProfileStore& store, Administrator administrator);

// The settings of an opened profile: the kind first, then the flags and the command.
ProfileSettings ReadSettings(TProfileStore& store, Administrator administrator);
ProfileSettings ReadMasterSettings(TProfileStore& store, Administrator administrator);
ProfileSettings ReadUserSettings(TProfileStore& store, Administrator administrator);

// The settings of a new profile of each kind.
ProfileSettings NewProfileSettings(ProfileKind kind);
// "Default settings": the defaults into the twelve flags, and an empty command.
void ApplyDefaults(ProfileSettings& settings);
// A master profile shows the default for every flag that it leaves unset.
void FillMasterDefaults(ProfileSettings& settings);

// The DOS administrator's dialogs edit the store directly: "Default settings" there also
// resets the control records, and a new profile's dialog seeds an empty store.
void GuardDDefaultSettings(TProfileStore& store);
void GuardDOpenMaster(TProfileStore& store);
void GuardDOpenUser(TProfileStore& store);
void WriteHeaderRecords(TProfileStore& store);

// Writes the settings and the control records into the store before it is saved.
void WriteMasterProfile(TProfileStore& store, const ProfileSettings& settings,
                        const char* passwordCode);
void WriteUserProfile(TProfileStore& store, const ProfileSettings& settings,
                      const char* passwordCode, Administrator administrator);
