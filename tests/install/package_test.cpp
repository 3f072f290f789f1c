// The Debian package as CPack builds it from this tree: its files, its dependencies, and
// what lintian says of it.
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new test::TempDir;
    std::string command = "cd " + test::ShellQuote(VIGILOR_BINARY_DIR) + " && cpack -G DEB -B " +
                          test::ShellQuote(out_->path()) + " >/dev/null 2>&1";
    built_ = std::system(command.c_str()) == 0;
    deb_ = test::Output("ls " + test::ShellQuote(out_->path()) + "/vigilor_*.deb 2>/dev/null | head -1");
  }
  static void TearDownTestSuite() {
    delete out_;
    out_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(built_) << "cpack failed";
    ASSERT_FALSE(deb_.empty()) << "no vigilor_*.deb";
  }

  static test::TempDir* out_;
  static bool built_;
  static std::string deb_;
};

test::TempDir* Package::out_ = nullptr;
bool Package::built_ = false;
std::string Package::deb_;

TEST_F(Package, IsNamedAndVersionedAsTheKit) {
  EXPECT_THAT(deb_, HasSubstr("/vigilor_" VIGILOR_VERSION "_amd64.deb"));
  EXPECT_EQ(test::Output("dpkg-deb -f " + test::ShellQuote(deb_) + " Package Version"),
            "Package: vigilor\nVersion: " VIGILOR_VERSION);
}

TEST_F(Package, DependsOnTheLibrariesTheProgramsRunOn) {
  std::string depends = test::Output("dpkg-deb -f " + test::ShellQuote(deb_) + " Depends");
  EXPECT_THAT(depends, HasSubstr("libqt6widgets6"));
  EXPECT_THAT(depends, HasSubstr("libncursesw6"));
#ifdef VIGILOR_HAS_VIGNETCD
  EXPECT_THAT(depends, HasSubstr("libvterm0"));
#endif
}

TEST_F(Package, HoldsTheKitAndNoSiteData) {
  std::string files = test::Output("dpkg-deb -c " + test::ShellQuote(deb_));
  for (const char* path : {"./usr/bin/vigprof -> ../lib/vigilor/vigprof", "./usr/lib/vigilor/guardd",
                           "./usr/bin/guard2 -> ../lib/vigilor/admin",
                           "./usr/lib/vigilor/VIGDOS10.HLP", "./usr/lib/vigilor/guardw.hlp",
                           "./usr/share/man/man1/vigprof.1.gz", "./usr/lib/systemd/system/ipxrelay.service",
                           "./usr/lib/sysctl.d/60-vigilor-ipxrelay.conf",
                           "./usr/share/applications/vigilor-guardw.desktop",
                           "./usr/share/applications/vigilor-admin.desktop",
                           "./usr/share/applications/vigilor-vignetcw.desktop", "./usr/share/pixmaps/vigilor-admin.xpm",
                           "./usr/share/doc/vigilor/copyright", "./usr/lib/systemd/user/vignetcl.service",
                           "./etc/xdg/autostart/vigilor-vignetcl.desktop"}) {
    EXPECT_THAT(files, HasSubstr(path));
  }
  EXPECT_THAT(files, Not(HasSubstr("password.dat")));
  EXPECT_THAT(files, Not(HasSubstr("./usr/bin/admin "))) << "admin is another utility's name";
}

// What Debian holds its own programs to: position-independent, full RELRO, immediate
// binding, the stack protector, and fortified C library calls where a program makes calls
// that have a fortified form.
TEST_F(Package, EveryProgramIsHardened) {
  test::TempDir root;
  ASSERT_TRUE(test::Shell("dpkg-deb -x " + test::ShellQuote(deb_) + " " + test::ShellQuote(root.path())));
  const std::string kit = root.path() + "/usr/lib/vigilor";
  const char* fortifiable[] = {"memcpy", "memmove", "memset", "strcpy", "strncpy", "strcat", "sprintf", "snprintf",
                               "vsnprintf", "printf", "fprintf", "vfprintf", "read", "fgets", "getcwd", "readlink"};
  // The formatted-output calls are always replaced by their checking copies in a fortified
  // build (the others only where the size of the buffer is known): one of them imported in
  // its plain form means the program was built without fortification, whatever checking
  // copies its libraries bring.
  const char* alwaysFortified[] = {"printf", "fprintf", "vfprintf", "sprintf", "snprintf", "vsnprintf"};
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kit)) {
    char magic[4] = {};
    std::ifstream(entry.path(), std::ios::binary).read(magic, sizeof magic);
    if (entry.is_symlink() || std::string(magic, 4) != "\x7f" "ELF") continue;
    std::string file = test::ShellQuote(entry.path().string());
    ++programs;
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_THAT(test::Output("readelf -h " + file), HasSubstr("DYN (Position-Independent Executable file)"));
    std::string dynamic = test::Output("readelf -d " + file);
    EXPECT_THAT(dynamic, HasSubstr("(FLAGS)              BIND_NOW"));
    EXPECT_THAT(dynamic, HasSubstr("Flags: NOW PIE"));
    EXPECT_THAT(test::Output("readelf -lW " + file), HasSubstr("GNU_RELRO"));
    std::string imports = test::Output("nm -D --undefined-only " + file);
    EXPECT_THAT(imports, HasSubstr(" U __stack_chk_fail@"));
    for (const char* call : fortifiable) {
      if (imports.find(std::string(" U ") + call + "@") != std::string::npos) {
        EXPECT_THAT(imports, ContainsRegex(" U __[a-z]+_chk@")) << "unfortified " << call;
        break;
      }
    }
    for (const char* call : alwaysFortified)
      EXPECT_THAT(imports, Not(HasSubstr(std::string(" U ") + call + "@"))) << "unfortified " << call;
    EXPECT_EQ(test::Output("readelf -S " + file + " | grep -c -E ' \\.(comment|note) '"), "0") << "unneeded sections";
  }
  EXPECT_GT(programs, 0) << "no program in the package";
}

// Everything lintian knows, pedantic and informational tags too: nothing, or a tag the
// package's overrides name with the reason it does not apply.
TEST_F(Package, LintianReportsNothing) {
  test::TempDir io;
  // lintian's temporary files go to the test's own directory, not the system's.
  std::string command = "TMPDIR=" + test::ShellQuote(io.path()) + " lintian --pedantic -I --fail-on info,pedantic " +
                        test::ShellQuote(deb_) + " > " +
                        test::ShellQuote(io.Path("report")) + " 2>/dev/null";
  int status = std::system(command.c_str());
  std::string report = io.Read("report");
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "");
}

}  // namespace
