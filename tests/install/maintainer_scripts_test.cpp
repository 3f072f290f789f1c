// The packages' maintainer scripts run as dpkg runs them, against a system of the test's
// own: the relay's postinst with the kernel's settings, the sysctl directories and the
// system's tools (chroot and container detection, the systemd helpers) replaced in a mount
// namespace of its own, so that nothing of the machine is read or changed; the tools'
// scripts with DPKG_ROOT in the test's directory.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

const std::string kScripts = std::string(VIGILOR_SOURCE_DIR) + "/packaging/debian/";

struct KernelCase {
  const char* name;
  const char* rmemBefore;
  const char* siteFile;  // into the test's /etc/sysctl.d/99-local.conf, or nullptr
  int ischroot;          // ischroot's status: 0 in a chroot
  int container;         // systemd-detect-virt --container: 0 in one
  const char* rmemAfter;
};

class RelayPostinst : public ::testing::TestWithParam<KernelCase> {};

// The postinst run for "configure" with the machine's places bound to the test's own;
// the net.core values afterwards, "rmem wmem".
std::string RunPostinst(const test::TempDir& dir, const KernelCase& c) {
  fs::create_directories(dir.Path("core"));
  dir.Write("core/rmem_max", std::string(c.rmemBefore) + "\n");
  dir.Write("core/wmem_max", "212992\n");
  fs::create_directories(dir.Path("usr-sysctl"));
  fs::copy_file(std::string(VIGILOR_SOURCE_DIR) + "/packaging/sysctl/60-vigilor-ipxrelay.conf",
                dir.Path("usr-sysctl/60-vigilor-ipxrelay.conf"));
  fs::create_directories(dir.Path("etc-sysctl"));
  if (c.siteFile) dir.Write("etc-sysctl/99-local.conf", c.siteFile);
  fs::create_directories(dir.Path("empty"));
  dir.Write("sysctl.conf", "");
  fs::create_directories(dir.Path("bin"));
  auto stub = [&](const std::string& name, int status) {
    dir.Write("bin/" + name, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    fs::permissions(dir.Path("bin/" + name), fs::perms::owner_all);
  };
  stub("ischroot", c.ischroot);
  stub("systemd-detect-virt", c.container);
  for (const char* helper : {"deb-systemd-helper", "deb-systemd-invoke", "systemctl"}) stub(helper, 0);

  std::string bind;
  auto over = [&](const std::string& mine, const std::string& system) {
    bind += "if [ -e " + system + " ]; then mount --bind " + ShellQuote(dir.Path(mine)) + " " + system +
            " || exit 99; fi; ";
  };
  over("core", "/proc/sys/net/core");
  over("usr-sysctl", "/usr/lib/sysctl.d");
  over("etc-sysctl", "/etc/sysctl.d");
  over("sysctl.conf", "/etc/sysctl.conf");
  over("empty", "/run/sysctl.d");
  over("empty", "/usr/local/lib/sysctl.d");
  if (!fs::equivalent("/lib", "/usr/lib")) over("empty", "/lib/sysctl.d");
  std::string script = bind + "PATH=" + ShellQuote(dir.Path("bin")) + ":$PATH sh " +
                       ShellQuote(kScripts + "relay/postinst") + " configure";
  if (!test::Shell("timeout -s KILL 30 unshare --mount --propagation private sh -c " + ShellQuote(script)))
    return "postinst failed";
  return test::Output("cat " + ShellQuote(dir.Path("core/rmem_max")) + " " + ShellQuote(dir.Path("core/wmem_max")) +
                      " | tr '\\n' ' '");
}

TEST_P(RelayPostinst, RaisesTheKernelsLimitsOnlyWhereItShould) {
  if (::geteuid() != 0 || !test::Shell("unshare --mount true 2>/dev/null"))
    GTEST_SKIP() << "no mount namespace can be made here";
  const KernelCase& c = GetParam();
  test::TempDir dir;
  EXPECT_EQ(RunPostinst(dir, c), std::string(c.rmemAfter) + " 4194304");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayPostinst,
    ::testing::Values(
        KernelCase{"RaisedOnTheRunningSystem", "4194305", nullptr, 1, 1, "16777216"},
        // wmem_max is raised beside it in each case that changes the kernel at all.
        KernelCase{"ALargerValueIsKept", "33554432", nullptr, 1, 1, "33554432"},
        KernelCase{"ASiteFileThatNamesItWins", "212992", "net.core.rmem_max = 8388608\n", 1, 1, "212992"},
        KernelCase{"ASiteFileWithSlashesWinsToo", "212992", "net/core/rmem_max=8388608\n", 1, 1, "212992"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the install is not the running system, the kernel is left alone, wmem_max too.
TEST(RelayPostinstElsewhere, NothingOfTheKernelChangesInAChrootOrAContainer) {
  if (::geteuid() != 0 || !test::Shell("unshare --mount true 2>/dev/null"))
    GTEST_SKIP() << "no mount namespace can be made here";
  for (KernelCase c : {KernelCase{"chroot", "4194305", nullptr, 0, 1, ""},
                       KernelCase{"container", "4194305", nullptr, 1, 0, ""}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    EXPECT_EQ(RunPostinst(dir, c), "4194305 212992");
  }
}

// The state directory: made by the first configure, its rights as a site set them kept by
// the next, and gone with everything in it on purge.
TEST(ToolsScripts, TheStateDirectoryIsMadeKeptAndPurged) {
  test::TempDir root;
  const std::string state = root.Path("var/lib/vigilor");
  auto run = [&](const std::string& script, const std::string& action) {
    return test::Shell("DPKG_ROOT=" + ShellQuote(root.path()) + " timeout -s KILL 30 sh " +
                       ShellQuote(kScripts + "tools/" + script) + " " + action);
  };
  ASSERT_TRUE(run("postinst", "configure"));
  ASSERT_TRUE(fs::is_directory(state));
  EXPECT_EQ(fs::status(state).permissions(), fs::perms(0755));

  ::chmod(state.c_str(), 02775);
  root.Write("var/lib/vigilor/password.dat", "0123ABCD");
  ASSERT_TRUE(run("postinst", "configure 1.0"));
  struct stat after {};
  ASSERT_EQ(::stat(state.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 02775u) << "an upgrade keeps the site's rights";
  EXPECT_EQ(root.Read("var/lib/vigilor/password.dat"), "0123ABCD");

  ASSERT_TRUE(run("postrm", "remove"));
  EXPECT_TRUE(fs::exists(state)) << "a removal keeps the site's password";
  ASSERT_TRUE(run("postrm", "purge"));
  EXPECT_FALSE(fs::exists(state));
  EXPECT_TRUE(fs::is_directory(root.Path("var/lib"))) << "only the package's own directory goes";
}

}  // namespace
