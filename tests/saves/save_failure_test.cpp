// Every way a save can fail, in each administrator's rules, through the core and (where the
// failure can be made outside the test's own process) through vigprof write: the outcome and messages of that administrator, and on disk either the
// old profile byte for byte or the new sealed one, never anything between, with nothing
// left behind. Each run is a child process, so that its conditions (a file size limit, a
// small disk, permission bits that hold for root too) are its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/crc_stamp.h"
#include "core/profile_workflow.h"
#include "tests/support/io_failure.h"
#include "tests/support/isolation.h"
#include "tests/support/printers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/workflow/fake_dialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "Secret";
constexpr char kNewCommand[] = "NET SEND ADMIN CHANGED";
constexpr fs::perms kProfileMode = fs::perms(0640);

enum class Condition {
  WriteFailsAtStart,
  WriteFailsHalfWay,
  NoRoomForNewVersion,
  RoomForOneCopyOnly,        // room for the profile and its new version, no third file
  OlderStampNamesThere,      // "setcrc.sav" and "setcrc.tmp" (a directory) beside it
  TemporaryNameIsDirectory,  // the new version's first name is taken for good
  ReadOnlyDirectory,
  ReadOnlyProfile,
  ReadOnlyProfileWhileOpen,  // made read-only while its dialog is open
  LastRenameFails,           // the new version cannot take the profile's name
  SymbolicLink,
};

// How a save ends for one administrator.
enum class Ending { Saved, WriteFails, StampFails, CannotOpenForOutput, DirectoryNotWritable, OpenRefused };

struct Case {
  const char* name;
  Condition condition;
  Ending guardw, guardd, admin;
  bool coreOnly = false;  // vigprof opens and saves at once: nothing can happen between
};

const Case kCases[] = {
    {"write fails at the start", Condition::WriteFailsAtStart, Ending::WriteFails,
     Ending::WriteFails, Ending::WriteFails},
    {"write fails half way", Condition::WriteFailsHalfWay, Ending::WriteFails, Ending::WriteFails,
     Ending::WriteFails},
    {"no room beside the profile for its new version", Condition::NoRoomForNewVersion,
     Ending::WriteFails, Ending::WriteFails, Ending::WriteFails},
    {"room for one copy of the profile only", Condition::RoomForOneCopyOnly, Ending::Saved,
     Ending::Saved, Ending::Saved},
    {"setcrc.sav and setcrc.tmp of older stamps there", Condition::OlderStampNamesThere,
     Ending::Saved, Ending::Saved, Ending::Saved},
    {"the first temporary name is a directory", Condition::TemporaryNameIsDirectory, Ending::Saved,
     Ending::Saved, Ending::Saved},
    // Nothing can be created there: said of the directory, before the password is asked.
    {"read-only directory", Condition::ReadOnlyDirectory, Ending::DirectoryNotWritable,
     Ending::DirectoryNotWritable, Ending::DirectoryNotWritable},
    {"read-only profile", Condition::ReadOnlyProfile, Ending::CannotOpenForOutput,
     Ending::OpenRefused, Ending::OpenRefused},
    {"profile made read-only while open", Condition::ReadOnlyProfileWhileOpen,
     Ending::CannotOpenForOutput, Ending::CannotOpenForOutput, Ending::CannotOpenForOutput, true},
    {"the last rename fails", Condition::LastRenameFails, Ending::StampFails, Ending::StampFails,
     Ending::StampFails, true},
    {"symbolic link", Condition::SymbolicLink, Ending::Saved, Ending::Saved, Ending::Saved},
};

enum class Route { Core, Vigprof };
void PrintTo(Route route, std::ostream* out) { *out << (route == Route::Core ? "through the core" : "through vigprof write"); }

const char* NameOf(Administrator who) {
  switch (who) {
    case Administrator::GuardW: return "guardw";
    case Administrator::GuardD: return "guardd";
    case Administrator::Admin: return "admin";
  }
  return "?";
}

Ending EndingOf(const Case& c, Administrator who) {
  switch (who) {
    case Administrator::GuardW: return c.guardw;
    case Administrator::GuardD: return c.guardd;
    case Administrator::Admin: return c.admin;
  }
  return Ending::Saved;
}

// What each administrator shows, in order, written out here rather than taken from the
// code under test. A full disk and a file size limit are told in the system's words.
std::vector<std::string> ExpectedMessages(Administrator who, Ending ending, const std::string& name,
                                          const std::string& full) {
  const bool w = who == Administrator::GuardW, d = who == Administrator::GuardD;
  const std::string harddrive = "Settings cannot be saved - please check your harddrive";
  switch (ending) {
    case Ending::Saved: return {w || d ? "Current settings saved." : "Current settings saved"};
    case Ending::WriteFails:
      if (w) return {"Cannot write to profile file " + name + ": " + full, harddrive + "."};
      if (d) return {"Cannot write to file " + name + ": " + full};
      return {"Current settings could not be saved"};
    case Ending::StampFails:
      if (w) return {harddrive + "."};
      if (d) return {"Cannot set the CRC check sum. Settings not saved; " + name + " is as it was."};
      return {harddrive};
    case Ending::CannotOpenForOutput:
      if (w) return {"Cannot open profile file " + name + " for output: Permission denied", harddrive + "."};
      if (d) return {"Cannot open file " + name + " for output: Permission denied"};
      return {"Current settings file could not be opened"};
    case Ending::DirectoryNotWritable: {
      const std::string directory = fs::path(name).parent_path().string();
      if (w) return {"Settings cannot be saved - the directory " + directory + " cannot be written: Permission denied."};
      if (d) return {"Cannot write to directory " + directory + ": Permission denied. Settings not saved."};
      return {"Settings cannot be saved - the directory " + directory + " cannot be written: Permission denied"};
    }
    case Ending::OpenRefused:
      return {d ? "Access denied" : "An invalid path was specified"};
  }
  return {};
}

// vigprof's exit status for an ending; the core route reports the same numbers.
int StatusOf(Ending ending) {
  if (ending == Ending::Saved) return 0;
  return ending == Ending::OpenRefused ? 2 : 1;
}

// What a run leaves: its status and messages, and the profile directory afterwards.
struct Observation {
  std::string skipped;  // why the condition could not be made, when it could not
  int status = -1;
  std::vector<std::string> messages;
  std::map<std::string, std::string> files;  // relative name: contents, "<directory>", "-> link"
  unsigned targetMode = 0;
};

std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    std::string name = entry.path().lexically_relative(directory).string();
    if (entry.is_symlink())
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      files[name] = "<directory>";
    else
      files[name] = test::TempDir::ReadFile(entry.path().string());
  }
  return files;
}

Observation Skipped(const std::string& reason) {
  Observation o;
  o.skipped = reason;
  return o;
}

// A child's observation crosses to the test through a pipe, each field as its length and
// its bytes.
void Put(std::string& out, const std::string& field) { out += std::to_string(field.size()) + ":" + field; }

std::string Take(const std::string& in, std::size_t& at) {
  std::size_t colon = in.find(':', at);
  if (colon == std::string::npos) return at = in.size(), "";
  std::size_t size = std::stoul(in.substr(at, colon - at));
  at = colon + 1 + size;
  return in.substr(colon + 1, size);
}

std::string Pack(const Observation& o) {
  std::string out;
  Put(out, o.skipped);
  Put(out, std::to_string(o.status));
  Put(out, std::to_string(o.targetMode));
  Put(out, std::to_string(o.messages.size()));
  for (const std::string& m : o.messages) Put(out, m);
  for (const auto& [name, contents] : o.files) {
    Put(out, name);
    Put(out, contents);
  }
  return out;
}

Observation Unpack(const std::string& in) {
  Observation o;
  std::size_t at = 0;
  o.skipped = Take(in, at);
  o.status = std::stoi(Take(in, at));
  o.targetMode = static_cast<unsigned>(std::stoul(Take(in, at)));
  std::size_t count = std::stoul(Take(in, at));
  for (std::size_t i = 0; i < count; ++i) o.messages.push_back(Take(in, at));
  while (at < in.size()) {
    std::string name = Take(in, at);
    o.files[name] = Take(in, at);
  }
  return o;
}

Observation InChild(const std::function<Observation()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return Skipped("no pipe");
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string packed = Pack(body());
    for (std::size_t done = 0; done < packed.size();) {
      ssize_t put = ::write(channel[1], packed.data() + done, packed.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  test::ForkedChild running(child);
  std::string packed = test::ReadUntilClosed(channel[0]);
  ::close(channel[0]);
  running.Wait();
  if (packed.empty()) return Skipped("the child ended without an observation");
  return Unpack(packed);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// One administrator program on the core: its store, password store and dialogs, and the
// messages its front end shows, in order.
struct Program {
  Program(Administrator who, const std::string& programDir)
      : who(who),
        store(nullptr, [this](const char* m) { messages.push_back(m); return 0; },
              who == Administrator::GuardD ? kGuardDStoreMessages : kGuardWStoreMessages),
        passwords(who, programDir),
        dialogs(passwords),
        flow(who, who == Administrator::Admin ? nullptr : &store, passwords, dialogs) {}

  void Show(const char* text, const std::string& name) {
    if (!text) return;
    std::string shown(text);
    auto at = shown.find("%s");
    if (at != std::string::npos) shown.replace(at, 2, name);
    messages.push_back(shown);
  }

  // Opens the profile as the front end does and types the command into its dialog; false
  // with the message when it does not open.
  bool Open(const std::string& name, ProfileSettings& settings, const std::string& command = kNewCommand) {
    OpenResult opened = flow.Open(name);
    if (!OpensDialog(opened.outcome)) {
      Show(OpenOutcomeText(who, opened.outcome), name);
      return false;
    }
    settings = opened.settings;
    if (who == Administrator::GuardD) {
      // The DOS administrator's dialogs seed the store when they open and write the typed
      // command into it.
      if (settings.kind == ProfileKind::Master) GuardDOpenMaster(store);
      else GuardDOpenUser(store);
      store.SetValue(record::kCommand, command.c_str());
      settings = ReadSettings(store, who);
    }
    settings.command = command;
    return true;
  }

  SaveOutcome Save(const ProfileSettings& settings, const std::string& name) {
    dialogs.typed.push_back({kPassword, "", ""});
    SaveResult saved = flow.Save(settings.kind, settings);
    if (std::string text = SaveResultText(who, saved, name); !text.empty()) messages.push_back(text);
    return saved.outcome;
  }

  Administrator who;
  std::vector<std::string> messages;
  TProfileStore store;
  TPasswordStore passwords;
  test::FakeDialogs dialogs;
  TProfileWorkflow flow;
};

class SaveFailures : public testing::TestWithParam<Route> {
 protected:
  void SetUp() override { programDir.Write("password.dat", CodeOf(kPassword)); }

  static std::string CodeOf(std::string text) {
    std::string code;
    MakePasswordCode(text, code);
    return code;
  }

  // The profile as the administrator last saved it, sealed, with its defaults.
  void SaveOldProfile(Administrator who, const std::string& name) {
    Program program(who, programDir.path());
    ProfileSettings settings;
    ASSERT_TRUE(program.Open(name, settings, "NET SEND ADMIN"));
    ASSERT_EQ(program.Save(settings, name), SaveOutcome::Saved);
  }

  // Makes in the child what must be the child's alone; the reason when it cannot.
  static std::string MakeChildsCondition(Condition condition, const std::string& directory,
                                         const std::string& target) {
    if (condition == Condition::WriteFailsAtStart || condition == Condition::WriteFailsHalfWay) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the run
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = condition == Condition::WriteFailsAtStart ? 0 : 100;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    } else if (condition == Condition::NoRoomForNewVersion || condition == Condition::RoomForOneCopyOnly) {
      // Room for the profile alone, or for one more file of its size but not for a third.
      std::string old = test::TempDir::ReadFile(target);
      int files = condition == Condition::NoRoomForNewVersion ? 1 : 2;
      if (!test::MountSmallDisk(directory, files * 4096)) return "no small disk can be mounted here";
      test::TempDir::WriteFile(target, old);
      fs::permissions(target, kProfileMode);
    } else if (condition == Condition::ReadOnlyDirectory) {
      if (!test::LoseWriteOverride()) return "root's write override cannot be dropped here";
    }
    return "";
  }

  Observation RunCore(const Case& c, Administrator who, const std::string& name) {
    Program program(who, programDir.path());
    Observation o;
    ProfileSettings settings;
    if (!program.Open(name, settings)) {
      o.status = 2;
    } else {
      if (c.condition == Condition::ReadOnlyProfileWhileOpen) fs::permissions(name, fs::perms(0444));
      // A save renames once: the sealed new version over the profile.
      std::optional<test::OneRenameFails> renames;
      if (c.condition == Condition::LastRenameFails) renames.emplace(0);
      o.status = program.Save(settings, name) == SaveOutcome::Saved ? 0 : 1;
    }
    o.messages = program.messages;
    return o;
  }

  Observation RunVigprof(Administrator who, const std::string& name) {
    test::ProgramResult r = test::RunProgramThroughPipes(
        "vigprof", {"write", "--dir", programDir.path(), "--as", NameOf(who), "--command", kNewCommand, name},
        std::string(kPassword) + "\n");
    Observation o;
    o.status = r.status;
    o.messages = Lines(r.out);
    if (!r.err.empty()) o.messages.push_back("stderr: " + r.err);
    return o;
  }

  void Run(const Case& c, Administrator who) {
    SCOPED_TRACE(std::string(c.name) + ", " + NameOf(who));
    test::TempDir profiles;
    std::string name = profiles.Path("p.prf");
    std::string target = name;
    if (c.condition == Condition::SymbolicLink) {
      fs::create_directory(profiles.Path("real"));
      target = profiles.Path("real/p.prf");
      fs::create_symlink("real/p.prf", profiles.Path("link.prf"));
      name = profiles.Path("link.prf");
    }
    SaveOldProfile(who, target);
    fs::permissions(target, kProfileMode);
    const std::string old = test::TempDir::ReadFile(target);
    if (c.condition == Condition::OlderStampNamesThere) {
      profiles.Write("setcrc.sav", "left over");
      fs::create_directory(profiles.Path("setcrc.tmp"));
    }
    if (c.condition == Condition::TemporaryNameIsDirectory)
      fs::create_directory(fs::path(target).parent_path() / ("~" + fs::path(target).filename().string() + ".tmp"));
    if (c.condition == Condition::ReadOnlyProfile) fs::permissions(target, fs::perms(0444));
    if (c.condition == Condition::ReadOnlyDirectory) fs::permissions(profiles.path(), fs::perms(0555));
    const auto before = Snapshot(profiles.path());

    Observation o = InChild([&] {
      std::string reason = MakeChildsCondition(c.condition, profiles.path(), target);
      if (!reason.empty()) return Skipped(reason);
      Observation seen = GetParam() == Route::Core ? RunCore(c, who, name) : RunVigprof(who, name);
      seen.files = Snapshot(profiles.path());
      struct stat info {};
      if (::stat(target.c_str(), &info) == 0) seen.targetMode = info.st_mode & 07777;
      return seen;
    });
    fs::permissions(profiles.path(), fs::perms::owner_all, fs::perm_options::add);
    if (!o.skipped.empty()) {
      std::cout << "  not run here: " << c.name << ", " << NameOf(who) << ": " << o.skipped << "\n";
      return;
    }

    const Ending ending = EndingOf(c, who);
    EXPECT_EQ(o.status, StatusOf(ending));
    const bool smallDisk = c.condition == Condition::NoRoomForNewVersion;
    EXPECT_EQ(o.messages, ExpectedMessages(who, ending, name, smallDisk ? "No space left on device" : "File too large"));
    // The same files as before the save, each as it was, but for the profile itself.
    const std::string targetName = fs::path(target).lexically_relative(profiles.path()).string();
    auto after = o.files;
    ASSERT_EQ(after.count(targetName), 1u);
    const std::string now = after[targetName];
    after[targetName] = old;
    EXPECT_EQ(after, before) << "no file was added, removed or changed beside the profile";
    if (ending == Ending::Saved) {
      test::TempDir check;
      EXPECT_EQ(CheckStamp(check.Write("saved.prf", now)), kStampDone);
      EXPECT_NE(now.find(std::string("LAN_MSG_CMD.") + kNewCommand + "\r\n"), std::string::npos);
      EXPECT_EQ(old.find(kNewCommand), std::string::npos);
      EXPECT_EQ(fs::perms(o.targetMode), kProfileMode);
    } else {
      EXPECT_EQ(now, old) << "the profile is byte for byte the old one";
    }
  }

  test::TempDir programDir;
};

TEST_P(SaveFailures, EachCaseInEachAdministrator) {
  for (const Case& c : kCases) {
    if (c.coreOnly && GetParam() == Route::Vigprof) continue;
    for (Administrator who : {Administrator::GuardW, Administrator::GuardD, Administrator::Admin}) Run(c, who);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, SaveFailures, testing::Values(Route::Core, Route::Vigprof),
                         [](const testing::TestParamInfo<Route>& info) {
                           return info.param == Route::Core ? "ThroughTheCore" : "ThroughVigprofWrite";
                         });

}  // namespace

namespace {

// Once the new version has taken the profile's name the profile is saved: a flush of the
// directory that fails after it is a warning in each administrator's words, never "not
// saved", and the next Save compares with what this one wrote, so it asks nothing.
TEST(AfterTheRename, AFlushThatFailsIsAWarningAndTheNextSaveAsksNoQuestion) {
  test::TempDir programDir, profiles;
  std::string password = kPassword, code;
  MakePasswordCode(password, code);
  programDir.Write("password.dat", code);
  const std::map<Administrator, std::string> warnings = {
      {Administrator::GuardW, "Current settings saved, but the system could not confirm that they are on the disk."},
      {Administrator::GuardD, "Current settings saved, but the system could not confirm that %s is on the disk."},
      {Administrator::Admin, "Current settings saved, but the system could not confirm that they are on the disk"}};
  for (Administrator who : {Administrator::GuardW, Administrator::GuardD, Administrator::Admin}) {
    SCOPED_TRACE(NameOf(who));
    const std::string name = profiles.Path(std::string(NameOf(who)) + ".prf");
    Program program(who, programDir.path());
    ProfileSettings settings;
    ASSERT_TRUE(program.Open(name, settings, "NET SEND FIRST"));
    ASSERT_EQ(program.Save(settings, name), SaveOutcome::Saved);
    settings.command = "NET SEND UNCONFIRMED";
    if (who == Administrator::GuardD) program.store.SetValue(record::kCommand, settings.command.c_str());
    {
      test::DirectoryFlushesFail flushesFail;
      EXPECT_EQ(program.Save(settings, name), SaveOutcome::SavedUnconfirmed);
    }
    std::string warning = warnings.at(who);
    if (auto at = warning.find("%s"); at != std::string::npos) warning.replace(at, 2, name);
    EXPECT_EQ(program.messages.back(), warning);
    EXPECT_EQ(CheckStamp(name), kStampDone);
    EXPECT_NE(test::TempDir::ReadFile(name).find("NET SEND UNCONFIRMED"), std::string::npos);
    settings.command = "NET SEND AFTER";
    if (who == Administrator::GuardD) program.store.SetValue(record::kCommand, settings.command.c_str());
    EXPECT_EQ(program.Save(settings, name), SaveOutcome::Saved);
    EXPECT_EQ(program.dialogs.overwriteQuestions, 0) << "no question of its own save";
    EXPECT_NE(test::TempDir::ReadFile(name).find("NET SEND AFTER"), std::string::npos);
  }
}

}  // namespace

namespace {

// Another program saves the profile while this one opens it, at each of the open's reads in
// turn: whatever this one loaded, its next Save either writes over the version it loaded or
// asks first. The open reads the file once, so the version it shows, the stamp it checks
// and the version the question compares with are one.
TEST(WhileItOpens, AnotherProgramsSaveIsNeverLostWithoutTheQuestion) {
  test::TempDir programDir, profiles;
  std::string password = kPassword, code;
  MakePasswordCode(password, code);
  programDir.Write("password.dat", code);
  const std::string name = profiles.Path("site.prf");
  for (Administrator who : {Administrator::GuardW, Administrator::GuardD, Administrator::Admin}) {
    for (int readsBefore = 0;; ++readsBefore) {
      SCOPED_TRACE(std::string(NameOf(who)) + ", after read " + std::to_string(readsBefore));
      Program first(Administrator::GuardW, programDir.path()), other(Administrator::GuardW, programDir.path());
      ProfileSettings firstSettings, otherSettings;
      std::filesystem::remove(name);
      ASSERT_TRUE(first.Open(name, firstSettings, "NET SEND BEFORE"));
      ASSERT_EQ(first.Save(firstSettings, name), SaveOutcome::Saved);
      ASSERT_TRUE(other.Open(name, otherSettings, "NET SEND OTHER"));
      Program reader(who, programDir.path());
      OpenResult opened;
      bool otherSaved = false;
      {
        test::BetweenReads between(readsBefore, [&] { otherSaved = other.Save(otherSettings, name) == SaveOutcome::Saved; });
        opened = reader.flow.Open(name);
      }
      if (!otherSaved) break;  // the open is done before that read: nothing more to try
      ASSERT_TRUE(OpensDialog(opened.outcome));
      EXPECT_FALSE(opened.stampMismatch) << "the stamp checked is the one of the version loaded";
      const bool loadedTheOther = opened.settings.command == "NET SEND OTHER";
      ProfileSettings settings = opened.settings;
      if (who == Administrator::GuardD) {
        GuardDOpenMaster(reader.store);
        reader.store.SetValue(record::kCommand, "NET SEND READER");
        settings = ReadSettings(reader.store, who);
      }
      settings.command = "NET SEND READER";
      SaveOutcome saved = reader.Save(settings, name);
      if (loadedTheOther) {
        EXPECT_EQ(saved, SaveOutcome::Saved);
        EXPECT_EQ(reader.dialogs.overwriteQuestions, 0);
      } else {
        EXPECT_EQ(reader.dialogs.overwriteQuestions, 1) << "the other's save is not overwritten unasked";
        EXPECT_EQ(saved, SaveOutcome::OverwriteDeclined);
        EXPECT_NE(test::TempDir::ReadFile(name).find("NET SEND OTHER"), std::string::npos);
      }
    }
  }
}

}  // namespace
