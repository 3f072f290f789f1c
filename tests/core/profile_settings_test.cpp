#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/profile_settings.h"
#include "tests/core/profiles.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr Administrator kAll[] = {Administrator::GuardW, Administrator::GuardD, Administrator::Admin};

std::vector<std::string> Lines(TProfileStore& store) {
  std::vector<std::string> lines;
  for (const char* l = store.First(); l; l = store.Next()) lines.push_back(l);
  return lines;
}

TEST(ProfileSettings, EachAdministratorReadsAFlagItsOwnWay) {
  struct Case {
    const char* value;  // nullptr: the record is absent
    int guardw, guardd, admin;
  } cases[] = {
      {"1", 1, 1, 1},     {"0", 0, 0, 0},     {"5", 2, 0, 2},     {"10", 2, 1, 2},
      {" 1", 1, 0, 2},    {"0x1", 1, 0, 2},   {"01", 1, 0, 2},    {"08", 0, 0, 2},
      {"1x", 1, 1, 2},    {"", 2, 0, 2},      {nullptr, 2, 2, 2}, {"-1", 2, 0, 2},
      {"+1", 1, 0, 2},    {"0X0", 0, 0, 2},   {"yes", 2, 0, 2},   {"\t 0", 0, 0, 2},
  };
  for (const Case& c : cases) {
    TProfileStore store;
    if (c.value) store.SetValue("AD_ALLOW_STOP", c.value);
    const int expected[] = {c.guardw, c.guardd, c.admin};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ReadFlag(store, "AD_ALLOW_STOP", kAll[i]), expected[i])
          << "value '" << (c.value ? c.value : "(absent)") << "' administrator " << i;
  }
}

TEST(ProfileSettings, EachAdministratorReadsTheKindItsOwnWay) {
  struct Case {
    const char* value;
    ProfileKind guardw, guardd, admin;
  } cases[] = {
      {"1", ProfileKind::Master, ProfileKind::Master, ProfileKind::Master},
      {"0", ProfileKind::User, ProfileKind::User, ProfileKind::User},
      {"2", ProfileKind::Master, ProfileKind::User, ProfileKind::Master},
      {"yes", ProfileKind::User, ProfileKind::User, ProfileKind::Master},
      {"00", ProfileKind::User, ProfileKind::User, ProfileKind::Master},
      {nullptr, ProfileKind::User, ProfileKind::User, ProfileKind::User},
  };
  for (const Case& c : cases) {
    const ProfileKind expected[] = {c.guardw, c.guardd, c.admin};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ReadKindValue(c.value, kAll[i]), expected[i]) << (c.value ? c.value : "(absent)");
  }
}

TEST(ProfileSettings, MasterShowsDefaultsForMissingFlagsUserShowsThemUnset) {
  TProfileStore store;
  store.SetValue("AD_MASTER", "1");
  store.SetValue("AD_ALLOW_IGNORE", "0");
  store.SetValue("AD_ALLOW_ERASING", "5");
  for (Administrator a : kAll) {
    ProfileSettings master = ReadSettings(store, a);
    EXPECT_EQ(master.kind, ProfileKind::Master);
    EXPECT_EQ(master.flags[3], 1);  // AD_ALLOW_STOP absent: checked
    EXPECT_EQ(master.flags[5], 0);  // AD_FORCE_THOROUGH_CHECK absent: cleared
    EXPECT_EQ(master.flags[2], 0);
    EXPECT_EQ(master.flags[1], a == Administrator::GuardD ? 0 : 1);  // "5"
    EXPECT_EQ(master.command, "");
  }
  store.SetValue("AD_MASTER", "0");
  store.SetValue("LAN_MSG_CMD", "NET SEND A.B");
  ProfileSettings user = ReadSettings(store, Administrator::GuardW);
  EXPECT_EQ(user.kind, ProfileKind::User);
  EXPECT_EQ(user.flags[3], kFlagNotSet);
  EXPECT_EQ(user.flags[1], kFlagNotSet);
  EXPECT_EQ(user.flags[2], 0);
  EXPECT_EQ(user.command, "NET SEND A.B");
}

TEST(ProfileSettings, NewMasterWithDefaultsIsTheFileFormatExample) {
  test::TempDir dir;
  TProfileStore windows;  // the Windows dialog holds the settings apart from the store
  WriteMasterProfile(windows, NewProfileSettings(ProfileKind::Master), "FCCDC2D4");
  TProfileStore dos;  // the DOS dialog seeds the store when it opens, then saves it
  GuardDOpenMaster(dos);
  WriteMasterProfile(dos, ReadMasterSettings(dos, Administrator::GuardD), "FCCDC2D4");
  for (TProfileStore* store : {&windows, &dos}) {
    ASSERT_EQ(store->Save(dir.Path("m.prf").c_str()), 0);
    EXPECT_EQ(dir.Read("m.prf"), test::kMasterExample);
  }
}

TEST(ProfileSettings, MasterWriteKeepsUnknownRecordsAndRewritesValues) {
  TProfileStore store;
  store.SetValue("SCANNER_OWN_KEY", "kept");
  store.SetValue("AD_ALLOW_STOP", "1x");
  ProfileSettings settings = NewProfileSettings(ProfileKind::Master);
  settings.command = "CALL ADMIN";
  WriteMasterProfile(store, settings, "00000000");
  EXPECT_STREQ(store.FindValue("SCANNER_OWN_KEY"), "kept");
  EXPECT_STREQ(store.FindValue("AD_ALLOW_STOP"), "1");
  EXPECT_STREQ(store.FindValue("LAN_MSG_CMD"), "CALL ADMIN");
  EXPECT_STREQ(store.FindValue("ZZ_CRC"), "CRCVMARK1111111111111111");
  EXPECT_STREQ(Lines(store).back().c_str(), "ZZ_CRC.CRCVMARK1111111111111111");
}

TEST(ProfileSettings, UserWriteDiffersBetweenWindowsAndDos) {
  ProfileSettings settings = NewProfileSettings(ProfileKind::User);
  settings.flags[0] = 1;  // AD_ALLOW_DISINFECTION
  settings.flags[5] = 0;  // AD_FORCE_THOROUGH_CHECK
  auto seeded = [] {
    auto store = std::make_unique<TProfileStore>();
    store->SetValue("SCANNER_OWN_KEY", "kept");
    store->SetValue("AD_ALLOW_IGNORE", "1");
    return store;
  };
  auto guardw = seeded();
  WriteUserProfile(*guardw, settings, "12345678", Administrator::GuardW);
  EXPECT_EQ(Lines(*guardw),
            (std::vector<std::string>{
                "AA_00.*----------------------------------------------------------*",
                "AA_01.* Please do not edit this file at all.                     *",
                "AA_02.* If you change it, Vigilor will not be able to run. *",
                "AA_03.*----------------------------------------------------------*",
                "AD_ALLOW_DISINFECTION.1", "AD_FORCE_THOROUGH_CHECK.0", "AD_MASTER.0",
                "AD_PASSWORD.1", "AD_PASSWORD_STRING.12345678",
                "ZZ_CRC.CRCVMARK1111111111111111"}));
  auto guardd = seeded();
  WriteUserProfile(*guardd, settings, "12345678", Administrator::GuardD);
  EXPECT_STREQ(guardd->FindValue("SCANNER_OWN_KEY"), "kept");  // edited in place
  EXPECT_EQ(guardd->FindValue("AD_ALLOW_IGNORE"), nullptr);    // indeterminate: removed
  EXPECT_STREQ(guardd->FindValue("LAN_MSG_CMD"), "");          // always written
  EXPECT_EQ(guardd->Count(), guardw->Count() + 2);
}

// The settings in the order the dialogs show them, with their defaults.
const struct {
  const char* key;
  int defaultValue;
} kDefaults[] = {
    {"AD_ALLOW_DISINFECTION", 1},        {"AD_ALLOW_ERASING", 1},
    {"AD_ALLOW_IGNORE", 1},              {"AD_ALLOW_STOP", 1},
    {"AD_ALLOW_CHECK_NETWORK", 1},       {"AD_FORCE_THOROUGH_CHECK", 0},
    {"AD_FORCE_AUTOMATIC_DISINFECTION", 0}, {"AD_ALLOW_PROFILE", 1},
    {"AD_ALLOW_AUTORUN_PROFILE", 1},     {"AD_LIST_ALL_CHECKED_FILES", 0},
    {"AD_LIST_ALL_CHANGED_SINCE_LAST", 0}, {"AD_SHOW_SEVEN_MONTHS", 1},
};

TEST(ProfileSettings, DefaultSettingsEmptiesTheCommand) {
  ProfileSettings settings = NewProfileSettings(ProfileKind::User);
  settings.command = "X";
  ApplyDefaults(settings);
  EXPECT_EQ(settings.command, "");
  ASSERT_EQ(std::size(kDefaults), static_cast<std::size_t>(kSettingCount));
  for (int i = 0; i < kSettingCount; ++i) {
    EXPECT_STREQ(kSettings[i].key, kDefaults[i].key);
    EXPECT_EQ(settings.flags[i], kDefaults[i].defaultValue) << kDefaults[i].key;
  }
  EXPECT_EQ(NewProfileSettings(ProfileKind::Master).flags, settings.flags);
}

TEST(ProfileSettings, DosDialogsSeedAnEmptyStore) {
  TProfileStore master;
  GuardDOpenMaster(master);
  EXPECT_STREQ(master.FindValue("AD_MASTER"), "1");
  EXPECT_STREQ(master.FindValue("AD_PASSWORD"), "0");
  EXPECT_STREQ(master.FindValue("AD_PASSWORD_STRING"), "");
  EXPECT_STREQ(master.FindValue("AD_ALLOW_STOP"), "1");
  EXPECT_STREQ(master.FindValue("AA_02"), "* If you change it, Vigilor will not be able to run. *");
  EXPECT_EQ(master.Count(), 12 + 5 + 4);

  TProfileStore user;
  GuardDOpenUser(user);
  EXPECT_STREQ(user.FindValue("AD_MASTER"), "0");
  EXPECT_EQ(user.FindValue("AD_ALLOW_STOP"), nullptr);
  EXPECT_EQ(user.Count(), 5 + 4);

  TProfileStore existing;
  existing.SetValue("AD_MASTER", "1");
  GuardDOpenMaster(existing);  // a loaded profile only gets its header records
  EXPECT_EQ(existing.Count(), 1 + 4);
}

}  // namespace
