// The user's guide's recipe for two administrators of one group, followed as the packages
// lay the kit out (the program directory's password.dat a link into the state directory)
// by two real users of one group made by the test, under the default umask: in each
// administrator's rules, each saves the profile the other saved last and sets the password.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/build_passwords.h"
#include "tests/support/run_program.h"
#include "tests/support/site_users.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

class TwoAdministrators : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!users_.Missing().empty()) GTEST_SKIP() << users_.Missing();
    ASSERT_EQ(::chmod(site_.path().c_str(), 0755), 0);  // others may pass through the test's directory
    fs::create_directories(kit_);
    fs::create_directories(state_);
    fs::create_directories(profiles_);
    fs::create_symlink(state_ + "/password.dat", kit_ + "/password.dat");  // as vigilor-tools ships it
    // The recipe: the state directory and the profiles' directory the group's, 2775.
    ASSERT_EQ(::chown(state_.c_str(), 0, users_.Group()), 0);
    ASSERT_EQ(::chmod(state_.c_str(), 02775), 0);
    ASSERT_EQ(::chown(profiles_.c_str(), 0, users_.Group()), 0);
    ASSERT_EQ(::chmod(profiles_.c_str(), 02775), 0);
  }

  // vigprof run as the user under umask 022 with these lines as its input.
  test::ProgramResult Vigprof(const test::SiteUser& user, const std::string& arguments, const std::string& input) {
    const std::string in = io_.Write("in", input);
    ::chmod(in.c_str(), 0644);
    ::chmod(io_.path().c_str(), 0755);
    const std::string command = test::SiteUsers::CommandAs(user, 022, 30) + " " +
                                ShellQuote(std::string(VIGILOR_PROGRAM_DIR) + "/vigprof") + " " + arguments + " <" +
                                ShellQuote(in) + " >" + ShellQuote(io_.Path("out")) + " 2>&1";
    test::ProgramResult result;
    int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = io_.Read("out");
    return result;
  }

  test::SiteUsers users_;
  test::TempDir site_, io_;
  const std::string kit_ = site_.Path("usr/lib/vigilor"), state_ = site_.Path("var/lib/vigilor"),
                    profiles_ = site_.Path("srv/profiles");
};

TEST_F(TwoAdministrators, EachSavesTheOthersProfileAndSetsThePassword) {
  const test::SiteUser& alice = users_.First();
  const test::SiteUser& bob = users_.Second();
  const std::string dir = "--dir " + ShellQuote(kit_);
  std::string password = test::kMasterOldPassword;  // the old password of a kit without password.dat
  int round = 0;
  auto setPassword = [&](const test::SiteUser& user) {
    const std::string next = "ROUND" + std::to_string(++round);
    test::ProgramResult passwd = Vigprof(user, "passwd " + dir, password + "\n" + next + "\n" + next + "\n");
    EXPECT_EQ(passwd.status, 0) << user.name << ": " << passwd.out;
    if (passwd.status == 0) password = next;
  };
  setPassword(alice);
  for (const char* administrator : {"guardw", "guardd", "admin"}) {
    SCOPED_TRACE(administrator);
    const std::string profile = ShellQuote(profiles_ + "/" + administrator + ".prf");
    const std::string as = std::string("write --as ") + administrator + " " + dir + " ";
    test::ProgramResult first = Vigprof(alice, as + "--master " + profile, password + "\n");
    EXPECT_EQ(first.status, 0) << first.out;
    test::ProgramResult second = Vigprof(bob, as + "--master --set AD_ALLOW_STOP=0 " + profile, password + "\n");
    EXPECT_EQ(second.status, 0) << "bob saves alice's profile: " << second.out;
    setPassword(bob);
    test::ProgramResult third = Vigprof(alice, as + "--master --set AD_ALLOW_STOP=1 " + profile, password + "\n");
    EXPECT_EQ(third.status, 0) << "alice saves bob's profile with bob's password: " << third.out;
    setPassword(alice);
    EXPECT_EQ(test::RunProgram("vigprof", {"check", profiles_ + "/" + administrator + ".prf"}).status, 0);
  }
  EXPECT_TRUE(fs::is_symlink(kit_ + "/password.dat")) << "the link stays, its target is replaced";
  struct stat code {};
  ASSERT_EQ(::stat((state_ + "/password.dat").c_str(), &code), 0);
  EXPECT_EQ(code.st_gid, users_.Group()) << "password.dat stays the group's";
}

}  // namespace
