// The sealed save on its own: what its new version looks like while it is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "core/crc_stamp.h"
#include "core/sealed_save.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProfile[] = "AD_MASTER.1\r\nZZ_CRC.CRCVMARK1111111111111111\r\n";

bool WriteProfile(dos::File& file) { return file.Write(std::string(kProfile)) && file.Close(); }

// A profile carries the password code: its new version is never readable by more people
// than the profile itself, not even while it is written. A file that already has the
// temporary name is passed over and left as it is.
TEST(SealedSave, NewVersionHasTheProfilesPermissionsFromTheStartAndTakesAFreeName) {
  test::TempDir dir;
  const std::string name = dir.Write("p.prf", "old");
  ::chmod(name.c_str(), 0600);
  dir.Write("~p.prf.tmp", "someone else's");
  unsigned modeWhileWritten = 0;
  std::string nameWhileWritten;
  SealedSaveResult saved = SaveSealed(name, [&](dos::File& file) {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string entryName = entry.path().filename().string();
      if (entryName == "p.prf" || entryName == "~p.prf.tmp") continue;
      struct stat info {};
      ::stat(entry.path().c_str(), &info);
      modeWhileWritten = info.st_mode & 0777;
      nameWhileWritten = entryName;
    }
    return WriteProfile(file);
  });
  EXPECT_EQ(saved.outcome, SaveOutcome::Saved);
  EXPECT_EQ(nameWhileWritten, "~p.prf.1.tmp");
  EXPECT_EQ(modeWhileWritten, 0600u);
  EXPECT_EQ(CheckStamp(name), kStampDone);
  EXPECT_EQ(dir.Read("~p.prf.tmp"), "someone else's");
  EXPECT_FALSE(dir.Has("~p.prf.1.tmp"));
}

// A device, a pipe or a directory under the profile's name is never replaced by a file.
TEST(SealedSave, OnlyARegularFileIsReplaced) {
  test::TempDir dir;
  fs::create_directory(dir.Path("d.prf"));
  SealedSaveResult saved = SaveSealed(dir.Path("d.prf"), WriteProfile);
  EXPECT_EQ(saved.outcome, SaveOutcome::WriteFailed);
  EXPECT_TRUE(saved.cannotCreate);
  EXPECT_TRUE(fs::is_directory(dir.Path("d.prf")));
  if (!dos::Exists("/dev/null")) return;
  fs::create_symlink("/dev/null", dir.Path("n.prf"));
  saved = SaveSealed(dir.Path("n.prf"), WriteProfile);
  EXPECT_TRUE(saved.cannotCreate);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
