// The sealed save on its own: what its new version looks like while it is written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "core/crc_stamp.h"
#include "core/sealed_save.h"
#include "tests/support/printers.h"
#include "tests/support/child_process.h"
#include "tests/support/isolation.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProfile[] = "AD_MASTER.1\r\nZZ_CRC.CRCVMARK1111111111111111\r\n";

bool WriteProfile(dos::File& file) { return file.Write(std::string(kProfile)) && file.Close(); }

// Whether a name is a new version's: "~p.prf.", 12 random hexadecimal digits, ".tmp".
bool IsRandomTemporaryName(const std::string& name) {
  const std::string head = "~p.prf.", tail = ".tmp";
  if (name.size() != head.size() + 12 + tail.size() || name.rfind(head, 0) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  return std::all_of(name.begin() + head.size(), name.end() - tail.size(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A profile carries the password code: its new version is never readable by more people
// than the profile itself, not even while it is written. Its name is random, so no name a
// stranger made in advance is in its way. A leftover of a save that died (found by the lock
// file it left) is removed; a temporary name that cannot be removed (a directory) is passed
// over.
TEST(SealedSave, NewVersionHasTheProfilesPermissionsFromTheStartAndTakesAFreeName) {
  test::TempDir dir;
  const std::string name = dir.Write("p.prf", "old");
  ::chmod(name.c_str(), 0640);
  fs::create_directory(dir.Path("~p.prf.tmp"));
  fs::create_directory(dir.Path("~p.prf.1.tmp"));
  dir.Write("~p.prf.lck", "");  // the lock file every dead save leaves
  dir.Write("~p.prf.2.tmp", "a dead save's copy");
  dir.Write("~p.prf.0123456789ab.tmp", "another dead save's copy");
  unsigned modeWhileWritten = 0;
  std::vector<std::string> namesWhileWritten;
  SealedSaveResult saved = SaveSealed(name, [&](dos::File& file) {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string entryName = entry.path().filename().string();
      if (!IsRandomTemporaryName(entryName)) {
        namesWhileWritten.push_back(entryName);
        continue;
      }
      namesWhileWritten.push_back("~p.prf.RANDOM.tmp");
      struct stat info {};
      ::stat(entry.path().c_str(), &info);
      modeWhileWritten = info.st_mode & 0777;
    }
    return WriteProfile(file);
  });
  EXPECT_EQ(saved.outcome, SaveOutcome::Saved);
  std::sort(namesWhileWritten.begin(), namesWhileWritten.end());
  EXPECT_EQ(namesWhileWritten,
            (std::vector<std::string>{"p.prf", "~p.prf.1.tmp", "~p.prf.RANDOM.tmp", "~p.prf.lck", "~p.prf.tmp"}));
  EXPECT_EQ(modeWhileWritten, 0640u);
  struct stat saved_info {};
  ::stat(name.c_str(), &saved_info);
  EXPECT_EQ(saved_info.st_mode & 07777, 0640u);
  EXPECT_EQ(CheckStamp(name), kStampDone);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.prf", "~p.prf.1.tmp", "~p.prf.tmp"}));
}

// A save removes its own profile's leftovers only: another profile's save under way keeps its
// new version, and the temporary names of other profiles, or of the same form for none, stay.
TEST(SealedSave, LeavesTheTemporaryNamesOfOtherProfilesAlone) {
  test::TempDir dir;
  const std::string a = dir.Write("a.prf", "old"), b = dir.Write("b.prf", "old");
  const std::vector<std::string> others = {"~c.prf.tmp",    "~c.prf.1.tmp", "~c.prf.lck.0123456789ab.tmp",
                                           "~a.prfx.1.tmp", "~X.tmp",       "~.0123456789ab.tmp"};
  for (const std::string& name : others) dir.Write(name, "not a.prf's");
  dir.Write("~a.prf.lck", "");  // a.prf's save died: its lock file and its copy are left
  dir.Write("~a.prf.0123456789ab.tmp", "a dead save's copy");
  SealedSaveResult savedA{};
  SealedSaveResult savedB = SaveSealed(b, [&](dos::File& file) {
    savedA = SaveSealed(a, WriteProfile);
    return WriteProfile(file);
  });
  EXPECT_EQ(savedA.outcome, SaveOutcome::Saved);
  EXPECT_EQ(savedB.outcome, SaveOutcome::Saved) << "b.prf's new version removed by a.prf's save";
  EXPECT_EQ(CheckStamp(b), kStampDone);
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"a.prf", "b.prf"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
}

// A save killed while it writes leaves its new version and its lock file, and the next save
// removes that copy. The lock a killed program held is dropped by the system, so the next
// save waits for nobody.
TEST(SealedSave, WhatAKilledSaveLeftGoesWithTheNextSave) {
  test::TempDir dir;
  const std::string name = dir.Write("p.prf", "old");
  const pid_t pid = ::fork();
  if (pid == 0) {
    SaveSealed(name, [](dos::File& file) {
      (void)file.Write(std::string("AD_MAS"));
      ::raise(SIGKILL);
      return false;
    });
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  const std::optional<int> status = test::WaitWithDeadline(pid);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  std::vector<std::string> left = dir.Names();  // sorted: the random name comes before "lck"
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(IsRandomTemporaryName(left[1])) << left[1];
  EXPECT_EQ(left[2], "~p.prf.lck");
  EXPECT_EQ(SaveSealed(name, WriteProfile).outcome, SaveOutcome::Saved);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.prf"});
  EXPECT_EQ(CheckStamp(name), kStampDone);
}

// A stranger who can write the directory makes every name a counter would try (100,000
// directories, which nobody can remove but their maker): the save takes a random name of its
// own all the same, and leaves the stranger's names alone.
TEST(SealedSave, NamesPlantedInAdvanceNeverStopASave) {
  test::TempDir dir;
  // In memory where the system allows a file system of the child's own: 100,000 names on a
  // busy disk take long to make and remove, and prove nothing more there.
  int result = test::RunInChild([&] {
    test::MountSmallDisk(dir.path(), 256 << 20);
    const std::string name = dir.Write("p.prf", "old");
    if (::mkdir(dir.Path("~p.prf.tmp").c_str(), 0755) != 0) return 10;
    for (int n = 1; n < 100000; ++n)
      if (::mkdir(dir.Path("~p.prf." + std::to_string(n) + ".tmp").c_str(), 0755) != 0) return 11;
    if (SaveSealed(name, WriteProfile).outcome != SaveOutcome::Saved) return 1;
    if (CheckStamp(name) != kStampDone) return 2;
    if (std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) != 100001) return 3;
    // Removed one by one: the library's removal of a whole tree reads a large directory
    // again for each name.
    ::rmdir(dir.Path("~p.prf.tmp").c_str());
    for (int n = 1; n < 100000; ++n) ::rmdir(dir.Path("~p.prf." + std::to_string(n) + ".tmp").c_str());
    return 0;
  });
  EXPECT_EQ(result, 0) << "1: not saved, 2: not sealed, 3: a name planted or removed, 10 and 11: not planted";
}

// A device, a pipe or a directory under the profile's name is never replaced by a file.
TEST(SealedSave, OnlyARegularFileIsReplaced) {
  test::TempDir dir;
  fs::create_directory(dir.Path("d.prf"));
  SealedSaveResult saved = SaveSealed(dir.Path("d.prf"), WriteProfile);
  EXPECT_EQ(saved.outcome, SaveOutcome::WriteFailed);
  EXPECT_TRUE(saved.cannotCreate);
  EXPECT_TRUE(fs::is_directory(dir.Path("d.prf")));
  // Through a link to a pipe and to a device, both of the test's own: never the machine's.
  fs::create_directory(dir.Path("own"));
  ASSERT_EQ(::mkfifo(dir.Path("own/fifo").c_str(), 0600), 0);
  dir.Device("own/zero");
  std::vector<std::string> targets = {"own/fifo", "own/zero"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    fs::remove(dir.Path("n.prf"));
    fs::create_symlink(target, dir.Path("n.prf"));
    saved = SaveSealed(dir.Path("n.prf"), WriteProfile);
    EXPECT_TRUE(saved.cannotCreate);
    EXPECT_FALSE(fs::is_regular_file(dir.Path(target)));
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"d.prf", "n.prf", "own"}));
}

}  // namespace
