// write and seal of many files in one run: one password step for all, a line and a lock
// for each file.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/crc_stamp.h"
#include "core/password.h"
#include "core/save_lock.h"
#include "platform/dos/file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

class VigprofBatch : public testing::Test {
 protected:
  void SetUp() override {
    std::string text = "Secret", code;
    MakePasswordCode(text, code);
    programDir.Write("password.dat", code);
  }

  std::vector<std::string> Files(int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(profiles.Path("ws" + std::to_string(i) + ".prf"));
    return files;
  }
  test::ProgramResult Run(const std::string& verb, std::vector<std::string> args,
                          const std::vector<std::string>& files, const std::string& input) {
    args.insert(args.begin(), {verb, "--dir", programDir.path()});
    args.insert(args.end(), files.begin(), files.end());
    return test::RunProgram("vigprof", args, input, 60);
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  test::TempDir programDir;
  test::TempDir profiles;
};

TEST_F(VigprofBatch, FiftyProfilesAreWrittenAndSealedWithOnePasswordLine) {
  const std::vector<std::string> files = Files(50);
  test::ProgramResult written = Run("write", {"--as", "guardw", "--user", "--set", "AD_ALLOW_STOP=0"}, files, "Secret\n");
  ASSERT_EQ(written.status, 0) << written.out << written.err;
  for (const std::string& file : files) {
    EXPECT_NE(written.out.find(file + ": Current settings saved.\n"), std::string::npos) << file;
    EXPECT_EQ(CheckStamp(file), kStampDone) << file;
  }
  EXPECT_EQ(Count(written.out, "\n"), 50u);

  // Tampered with, then sealed again: one password line for all of them.
  for (const std::string& file : files) test::TempDir::WriteFile(file, test::TempDir::ReadFile(file) + "X\r\n");
  test::ProgramResult sealed = Run("seal", {}, files, "Secret\n");
  ASSERT_EQ(sealed.status, 0) << sealed.out << sealed.err;
  EXPECT_EQ(Count(sealed.out, ": Current settings saved.\n"), 50u);
  for (const std::string& file : files) EXPECT_EQ(CheckStamp(file), kStampDone) << file;
}

// A wrong password refuses every file, for each administrator's rules: nothing is written
// and nothing created, and the password is not asked for again file by file.
TEST_F(VigprofBatch, AWrongPasswordRefusesAllAndWritesNothing) {
  const std::vector<std::string> files = Files(5);
  ASSERT_EQ(Run("write", {"--as", "guardw", "--master"}, {files[0], files[1]}, "Secret\n").status, 0);
  const std::string first = profiles.Read("ws0.prf");
  test::TempDir::WriteFile(files[1], profiles.Read("ws1.prf") + "X\r\n");
  const std::string second = profiles.Read("ws1.prf");
  for (const char* as : {"guardw", "guardd", "admin"}) {
    SCOPED_TRACE(as);
    // Further lines would be taken as further tries of one dialog, never as another file's.
    test::ProgramResult r = Run("write", {"--as", as, "--master", "--set", "AD_ALLOW_STOP=0"}, files, "wrong\n");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (std::size_t i = 2; i < files.size(); ++i) {
      EXPECT_FALSE(dos::Exists(files[i])) << files[i];
      EXPECT_NE(r.out.find(files[i] + ": "), std::string::npos) << r.out;
    }
    EXPECT_EQ(profiles.Read("ws0.prf"), first);
    test::ProgramResult s = Run("seal", {}, {files[0], files[1]}, "wrong\n");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(profiles.Read("ws1.prf"), second);
  }
}

// A profile that another program is saving is reported busy and left alone; the others
// are saved. The first failure's status is the run's; --stop tries nothing after it.
TEST_F(VigprofBatch, ALockedProfileIsBusyWhileTheOthersAreSaved) {
  const std::vector<std::string> files = Files(4);
  ASSERT_EQ(Run("write", {"--as", "guardd", "--master"}, files, "Secret\n").status, 0);
  const std::string locked = profiles.Read("ws1.prf");
  TSaveLock other(files[1]);
  ASSERT_EQ(other.Take(), SaveLockState::Held);

  test::ProgramResult r = Run("write", {"--as", "guardd", "--set", "AD_ALLOW_STOP=0"}, files, "Secret\n");
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_NE(r.out.find(files[1] + ": " + files[1] + " is being saved by another program."), std::string::npos) << r.out;
  EXPECT_EQ(profiles.Read("ws1.prf"), locked);
  for (std::size_t i : {0u, 2u, 3u}) {
    EXPECT_NE(r.out.find(files[i] + ": Current settings saved.\n"), std::string::npos) << r.out;
    EXPECT_NE(test::TempDir::ReadFile(files[i]).find("AD_ALLOW_STOP.0\r\n"), std::string::npos);
  }

  test::ProgramResult stopped = Run("seal", {"--stop"}, files, "Secret\n");
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.out.find(files[0] + ": Current settings saved.\n"), std::string::npos);
  EXPECT_NE(stopped.out.find(files[1] + ": Settings cannot be saved - the profile is being saved"), std::string::npos);
  EXPECT_EQ(stopped.out.find(files[2]), std::string::npos) << stopped.out;
  EXPECT_NE(stopped.err.find("2 more file(s) not tried"), std::string::npos) << stopped.err;
}

// The password confirmed at the first file holds only while password.dat still has its
// code: a password changed by another program during the run refuses every file after.
// The test holds the second file's lock until the first is sealed and the password is new.
TEST_F(VigprofBatch, APasswordChangedDuringTheRunRefusesTheRest) {
  const std::vector<std::string> files = Files(3);
  ASSERT_EQ(Run("write", {"--as", "guardw", "--master"}, files, "Secret\n").status, 0);
  for (const std::string& file : files) test::TempDir::WriteFile(file, test::TempDir::ReadFile(file) + "X\r\n");
  const std::string second = test::TempDir::ReadFile(files[1]);
  std::optional<TSaveLock> held(std::in_place, files[1]);
  ASSERT_EQ(held->Take(), SaveLockState::Held);

  test::ProgramResult r;
  std::thread run([&] { r = Run("seal", {}, files, "Secret\n"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CheckStamp(files[0]) != kStampDone && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool firstSealed = CheckStamp(files[0]) == kStampDone;
  std::string text = "Renewed", code;
  MakePasswordCode(text, code);
  programDir.Write("password.dat", code);
  held.reset();
  run.join();

  ASSERT_TRUE(firstSealed) << r.out << r.err;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(files[0] + ": Current settings saved.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(files[1] + ": Current settings could not be saved.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(files[2] + ": Current settings could not be saved.\n"), std::string::npos) << r.out;
  EXPECT_EQ(test::TempDir::ReadFile(files[1]), second);
  EXPECT_EQ(CheckStamp(files[2]), kStampModified);
}

}  // namespace
