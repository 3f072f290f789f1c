// The Debian packages as CPack builds them from this tree (the relay, the tools, the
// desktop programs): their files, their dependencies, and what lintian says of them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  }
  static void TearDownTestSuite() {
    delete out_;
    out_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(built_) << "cpack failed"; }

  // The package's file: vigilor-NAME_VERSION_amd64.deb.
  static std::string Deb(const std::string& name) {
    return out_->Path("vigilor-" + name + "_" VIGILOR_VERSION "_amd64.deb");
  }
  static std::string Field(const std::string& name, const std::string& field) {
    return test::Output("dpkg-deb -f " + test::ShellQuote(Deb(name)) + " " + field);
  }

  static test::TempDir* out_;
  static bool built_;
};

test::TempDir* Package::out_ = nullptr;
bool Package::built_ = false;

const char* const kPackages[] = {"relay", "tools", "desktop"};

TEST_F(Package, ThreePackagesNamedAndVersionedAsTheKit) {
  EXPECT_EQ(test::Output("cd " + test::ShellQuote(out_->path()) + " && ls *.deb"),
            "vigilor-desktop_" VIGILOR_VERSION "_amd64.deb\nvigilor-relay_" VIGILOR_VERSION
            "_amd64.deb\nvigilor-tools_" VIGILOR_VERSION "_amd64.deb");
  for (std::string name : kPackages)
    EXPECT_EQ(Field(name, "Package Version"), "Package: vigilor-" + name + "\nVersion: " VIGILOR_VERSION);
}

// A relay host gets no Qt and no terminal library; only the desktop programs pull Qt.
TEST_F(Package, EachDependsOnTheLibrariesItsProgramsRunOn) {
  std::string relay = Field("relay", "Depends"), tools = Field("tools", "Depends"), desktop = Field("desktop", "Depends");
  EXPECT_THAT(relay, Not(HasSubstr("qt6")));
  EXPECT_THAT(relay, Not(HasSubstr("ncurses")));
  EXPECT_THAT(relay, HasSubstr("init-system-helpers"));
  EXPECT_THAT(tools, Not(HasSubstr("qt6")));
  EXPECT_THAT(tools, HasSubstr("libncursesw6"));
#ifdef VIGILOR_HAS_VIGNETCD
  EXPECT_THAT(tools, HasSubstr("libvterm0"));
#endif
  EXPECT_THAT(desktop, HasSubstr("libqt6widgets6"));
  EXPECT_THAT(desktop, HasSubstr("qt6-wayland")) << "Qt's Wayland platform, a plug-in";
  EXPECT_THAT(desktop, HasSubstr("vigilor-tools (= " VIGILOR_VERSION ")"));
}

// Each file in the package of its kind; password.dat is the site's, in /var/lib/vigilor,
// and the tools' package holds only the link to it.
TEST_F(Package, HoldEachItsPartOfTheKitAndNoSiteData) {
  struct Holds {
    std::string package;
    std::vector<std::string> paths;
  };
  const std::vector<Holds> table = {
      {"relay",
       {"./usr/bin/ipxrelay -> ../lib/vigilor/ipxrelay", "./usr/lib/systemd/system/ipxrelay.service",
        "./usr/lib/sysctl.d/60-vigilor-ipxrelay.conf", "./usr/share/man/man1/ipxrelay.1.gz",
        "./usr/share/doc/vigilor-relay/copyright"}},
      {"tools",
       {"./usr/bin/vigprof -> ../lib/vigilor/vigprof", "./usr/lib/vigilor/guardd", "./usr/lib/vigilor/VIGDOS10.HLP",
        "./usr/share/man/man1/vigprof.1.gz", "./usr/lib/vigilor/password.dat -> /var/lib/vigilor/password.dat",
        "./usr/share/doc/vigilor-tools/copyright"}},
      {"desktop",
       {"./usr/bin/guard2 -> ../lib/vigilor/admin", "./usr/lib/vigilor/guardw.hlp",
        "./usr/share/applications/vigilor-guardw.desktop", "./usr/share/applications/vigilor-admin.desktop",
        "./usr/share/applications/vigilor-vignetcw.desktop", "./usr/share/pixmaps/vigilor-admin.xpm",
        "./usr/share/doc/vigilor-desktop/copyright", "./usr/lib/systemd/user/vignetcl.service",
        "./etc/xdg/autostart/vigilor-vignetcl.desktop"}},
  };
  for (const Holds& holds : table) {
    SCOPED_TRACE(holds.package);
    std::string files = test::Output("dpkg-deb -c " + test::ShellQuote(Deb(holds.package)));
    for (const std::string& path : holds.paths) EXPECT_THAT(files, HasSubstr(path));
    EXPECT_THAT(files, Not(ContainsRegex("password\\.dat +[0-9]"))) << "a password.dat of its own";
    EXPECT_THAT(files, Not(HasSubstr("./var/"))) << "the state directory is made by the postinst";
    EXPECT_THAT(files, Not(HasSubstr("./usr/bin/admin "))) << "admin is another utility's name";
  }
  EXPECT_THAT(test::Output("dpkg-deb -c " + test::ShellQuote(Deb("relay"))), Not(HasSubstr("guardw")));
}

// What Debian holds its own programs to: position-independent, full RELRO, immediate
// binding, the stack protector, and fortified C library calls where a program makes calls
// that have a fortified form.
TEST_F(Package, EveryProgramIsHardened) {
  test::TempDir root;
  for (std::string name : kPackages)
    ASSERT_TRUE(test::Shell("dpkg-deb -x " + test::ShellQuote(Deb(name)) + " " + test::ShellQuote(root.path())));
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
  EXPECT_GE(programs, 8) << "the kit's programs, in the three packages";
}

// Everything lintian knows, pedantic and informational tags too: nothing, or a tag the
// package's overrides name with the reason it does not apply.
TEST_F(Package, LintianReportsNothing) {
  test::TempDir io;
  // lintian's temporary files go to the test's own directory, not the system's.
  std::string command = "TMPDIR=" + test::ShellQuote(io.path()) + " lintian --pedantic -I --fail-on info,pedantic " +
                        test::ShellQuote(Deb("relay")) + " " + test::ShellQuote(Deb("tools")) + " " +
                        test::ShellQuote(Deb("desktop")) + " > " +
                        test::ShellQuote(io.Path("report")) + " 2>/dev/null";
  int status = std::system(command.c_str());
  std::string report = io.Read("report");
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "");
}

}  // namespace
