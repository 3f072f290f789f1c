/*
 * Runs a profile store through its whole life: loading KEY.value lines from CR LF files, keeping
 * them sorted and unique, looking up and replacing values, and saving. A test typically writes a
 * file into a temporary directory, binds a store to it and compares the lines it walks out with an
 * expected list. Messages go to a recording reporter handed to the store, so both the exact
 * wording and silence can be checked. Failures come from real file system conditions or from
 * scoped objects that make reads or closes fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/profile_store.h"
#include "core/record_file.h"
#include "platform/dos/errors.h"
#include "tests/core/profiles.h"
#include "tests/support/child_process.h"
#include "tests/support/io_failure.h"
#include "tests/support/temp_dir.h"

namespace {

// Walks the store with its own First/Next cursor, so a call moves the store's position; that is
// why the parameter is not const. The lines are copied, and the result stays valid when the store
// changes.
std::vector<std::string> Lines(TProfileStore& store) {
  std::vector<std::string> lines;
  for (const char* l = store.First(); l; l = store.Next()) lines.push_back(l);
  return lines;
}

// Collects what the store reports. The reporter captures this object's address, so a Recorder must
// stay in place for as long as a store can still report through it. The 7 it returns is an
// arbitrary mark that the reporter test looks for as the result of Report.
struct Recorder {
  std::vector<std::string> messages;
  Reporter reporter() {
    return [this](const char* m) {
      messages.push_back(m);
      return 7;
    };
  }
};

// Loading sorts, upper-cases keys and drops non-records, so a byte-for-byte copy is possible only
// while the master example is already in that normal form. An edit to the example that breaks its
// order fails here.
TEST(ProfileStore, MasterExampleLoadsAndSavesByteForByte) {
  test::TempDir dir;
  std::string path = dir.Write("master.prf", test::kMasterExample);
  Recorder recorder;
  TProfileStore store(path.c_str(), recorder.reporter());
  EXPECT_EQ(store.Count(), 21);
  EXPECT_EQ(store.Save(dir.Path("copy.prf").c_str()), 0);
  EXPECT_EQ(dir.Read("copy.prf"), test::kMasterExample);
  EXPECT_STREQ(store.FileName(), path.c_str());  // saving elsewhere keeps the bound name
  TProfileStore again(dir.Path("copy.prf").c_str());
  EXPECT_EQ(Lines(again), Lines(store));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST(ProfileStore, LoadNormalisesKeysAndDropsWhatIsNoRecord) {
  test::TempDir dir;
  // Of seven lines four remain: the one without a full stop and the empty one are dropped, the
  // repeated AD_ALLOW_STOP.1 is kept once, and the two lower-case keys are raised while their
  // values keep their case.
  std::string path = dir.Write("p.prf",
                               "ad_master.Yes\r\n"
                               "no full stop here\r\n"
                               "\r\n"
                               "LAN_MSG_CMD.NET SEND ADMIN A.B\r\n"
                               "AD_ALLOW_STOP.1\r\n"
                               "AD_ALLOW_STOP.1\r\n"
                               "lower_key.MiXeD.case\r\n");
  TProfileStore store(path.c_str());
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"AD_ALLOW_STOP.1", "AD_MASTER.Yes",
                                                    "LAN_MSG_CMD.NET SEND ADMIN A.B",
                                                    "LOWER_KEY.MiXeD.case"}));
  // A key ends at the first full stop, so the later one in "A.B" belongs to the value.
  EXPECT_STREQ(store.FindValue("LAN_MSG_CMD"), "NET SEND ADMIN A.B");
  EXPECT_EQ(store.FindValue("ad_master"), nullptr);  // lookups are case-sensitive
}

TEST(ProfileStore, TwoMasterLinesAndSetValue) {
  TProfileStore store;
  store.Add("AD_MASTER.1");
  store.Add("AD_MASTER.0");
  EXPECT_EQ(store.Count(), 2);
  // Records with one key may differ in value and are met in sorted order: "AD_MASTER.0" comes
  // before "AD_MASTER.1". NextValueOfKey goes on from where FindValue stopped and gives null after
  // the last.
  EXPECT_STREQ(store.FindValue("AD_MASTER"), "0");
  EXPECT_STREQ(store.NextValueOfKey(), "1");
  EXPECT_EQ(store.NextValueOfKey(), nullptr);
  // SetValue replaces the first record of the key, here "AD_MASTER.0". Its new text equals the
  // record that is left, so two records become one.
  store.SetValue("AD_MASTER", "1");  // the re-inserted line is a duplicate: refused
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"AD_MASTER.1"}));
}

TEST(ProfileStore, SetValueMovesTheRecordIntoPlace) {
  TProfileStore store;
  // The full stop sorts before the underscore, so AD_PASSWORD.1 stands ahead of
  // AD_PASSWORD_STRING.ABC although its key is a prefix of the other.
  for (const char* l : {"AA_00.x", "AD_PASSWORD.1", "AD_PASSWORD_STRING.ABC", "ZZ_CRC.y"})
    store.Add(l);
  store.SetValue("AD_PASSWORD", "0");
  store.SetValue("AD_MASTER", "1");
  // An empty value does not remove the record; the key and its full stop stay.
  store.SetValue("AD_PASSWORD_STRING", "");
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"AA_00.x", "AD_MASTER.1", "AD_PASSWORD.0",
                                                    "AD_PASSWORD_STRING.", "ZZ_CRC.y"}));
  // Positions count from 0: AA_00.x is 0, AD_MASTER.1 is 1 and AD_PASSWORD.0 is 2.
  EXPECT_EQ(store.FindRecord("AD_PASSWORD", "0"), 2);
  EXPECT_EQ(store.RemoveRecord("AD_MASTER"), 1);
  EXPECT_EQ(store.RemoveRecord("AD_MASTER"), -1);
  // A line needs a full stop to be a record; without one Add refuses it and KeyOf finds no key.
  EXPECT_EQ(store.Add("NOSTOP"), -1);
  std::string key;
  EXPECT_FALSE(store.KeyOf("NOSTOP", key));
  EXPECT_TRUE(store.KeyOf("A.B.C", key));
  EXPECT_EQ(key, "A");
}

TEST(ProfileStore, SetValueTakesAValueFromTheLineItReplaces) {
  TProfileStore store;
  store.Add("LAN_MSG_CMD.NET SEND ADMIN");
  // The new value is the store's own text for this key. SetValue has to build the new line before
  // it lets go of the old one, or it would read text that is already gone.
  store.SetValue("LAN_MSG_CMD", store.FindValue("LAN_MSG_CMD"));
  EXPECT_STREQ(store.FindValue("LAN_MSG_CMD"), "NET SEND ADMIN");
  EXPECT_EQ(store.Count(), 1);
}

TEST(ProfileStore, MissingFileGivesEmptyStoreBoundToTheNameWithoutMessage) {
  test::TempDir dir;
  Recorder recorder;
  TProfileStore store(nullptr, recorder.reporter());
  // A record from before the load shows that a missing file still empties the store instead of
  // leaving the old contents under the new name.
  store.Add("STALE.1");
  std::string path = dir.Path("new.prf");
  store.Load(path.c_str());
  EXPECT_EQ(store.Count(), 0);
  EXPECT_STREQ(store.FileName(), path.c_str());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_FALSE(dir.Has("new.prf"));  // Load never writes
}

TEST(ProfileStore, FailuresAreReportedInEachAdministratorsWording) {
  test::TempDir dir;
  // A regular file used as a directory makes the path fail with "Path not found", which is
  // reported. A directory that does not exist is the silent case, tested further down.
  dir.Write("plain", "");
  struct Case {
    const RecordFileMessages* messages;
    std::string expected;
  } cases[] = {
      {&kGuardWStoreMessages, "Cannot open profile file " + dir.Path("plain") +
                                  "/x.prf for output: Path not found"},
      {&kGuardDStoreMessages, "Cannot open file " + dir.Path("plain") +
                                  "/x.prf for output: Path not found"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    // The message table is the only thing that differs between the two administrators here; the
    // same failure takes its wording from the table given to the constructor.
    TProfileStore store(nullptr, recorder.reporter(), *c.messages);
    store.Add("AD_MASTER.1");
    EXPECT_EQ(store.Save((dir.Path("plain") + "/x.prf").c_str()), 1);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], c.expected);
    EXPECT_EQ(store.Count(), 1);  // the records are intact
  }
}

TEST(ProfileStore, UnreadableAndUnwritableFilesAreReported) {
  test::TempDir dir;
  Recorder recorder;
  TProfileStore store(nullptr, recorder.reporter());
  // The message from this load stays in the recorder, which is why the save below expects its own
  // message as the second one.
  store.Load(dir.path().c_str());  // a directory cannot be read as a profile
  store.Add("AD_MASTER.1");
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0],
            "Cannot open profile file " + dir.path() + " for input: Permission denied");
  // A full disk (here a file size limit) shows when the lines are written out, in the
  // system's own words; the file stays as it was.
  const std::string path = dir.Write("full.prf", "OLD.1\r\n");
  // The callback checks the return value, the message count and the wording itself and folds them
  // into one result, so 1 means that all three held under the limit.
  int written = test::RunWithFileSizeLimit(0, [&] {
    bool failed = store.Save(path.c_str()) == 1;
    return failed && recorder.messages.size() == 2 &&
           recorder.messages[1] == "Cannot write to profile file " + path + ": File too large";
  });
  EXPECT_EQ(written, 1);
  EXPECT_EQ(dir.Read("full.prf"), "OLD.1\r\n");
  // The directory holds full.prf alone. A save that left a half-written helper file behind would
  // raise this count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file is left
  EXPECT_EQ(TProfileStore().Save(), 0);  // no name at all: nothing to do
}

// A save into a directory that is not there fails without a message of its own: the
// front end's save outcome says it.
TEST(ProfileStore, SaveIntoAMissingDirectoryFailsSilently) {
  test::TempDir dir;
  for (const RecordFileMessages* messages : {&kGuardWStoreMessages, &kGuardDStoreMessages}) {
    Recorder recorder;
    TProfileStore store(nullptr, recorder.reporter(), *messages);
    store.Add("AD_MASTER.1");
    EXPECT_EQ(store.Save(dir.Path("none/x.prf").c_str()), 1);
    // The streamed part is evaluated only when the expectation fails, so messages[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(recorder.messages.empty()) << recorder.messages[0];
    EXPECT_FALSE(dir.Has("none"));
  }
}

// A read that fails part way reports it once and keeps the records read before it; a
// close that fails after reading or writing is reported in each administrator's words.
TEST(ProfileStore, ReadAndCloseFailuresAreReportedInEachAdministratorsWords) {
  test::TempDir dir;
  std::string content;
  // Numbers from 10000 to 11999 all have five digits, so text order equals number order and K10000
  // comes first. At 31 bytes a line the file has 62000 bytes, enough for a read to fail after some
  // records have arrived.
  for (int i = 0; i < 2000; ++i) content += "K" + std::to_string(10000 + i) + ".SOME VALUE OF A RECORD\r\n";
  const std::string path = dir.Write("big.prf", content);
  const struct {
    const RecordFileMessages* messages;
    std::string read, closeInput, closeOutput;
  } cases[] = {
      {&kGuardWStoreMessages, "Cannot read from profile file " + path + ": Invalid data",
       "Cannot close profile input file " + path + ": Invalid data",
       "Cannot close profile output file " + path + ": Invalid data"},
      {&kGuardDStoreMessages, "Cannot read from file " + path + ": Invalid data",
       "Cannot close input file " + path + ": Invalid data",
       "Cannot close output file " + path + ": Invalid data"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    TProfileStore store(nullptr, recorder.reporter(), *c.messages);
    {
      // The failure lasts as long as this object lives, so the block confines it to one load; the
      // next load must read all 2000 records again.
      test::ReadsFail fail(1);
      store.Load(path.c_str());
    }
    EXPECT_EQ(recorder.messages, std::vector<std::string>{c.read});
    EXPECT_GT(store.Count(), 0);
    EXPECT_LT(store.Count(), 2000);
    EXPECT_STREQ(store.First(), "K10000.SOME VALUE OF A RECORD");

    // Cleared before each step, so that every comparison is against exactly one message.
    recorder.messages.clear();
    {
      test::ClosesFail fail;
      store.Load(path.c_str());
    }
    EXPECT_EQ(recorder.messages, std::vector<std::string>{c.closeInput});
    EXPECT_EQ(store.Count(), 2000) << "every record was read before the close";

    recorder.messages.clear();
    int saved;
    {
      test::ClosesFail fail;
      // A failed close alone makes the save fail. The second case loads the same path again, so
      // the file must still hold its 2000 records afterwards.
      saved = store.Save(path.c_str());
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(recorder.messages, std::vector<std::string>{c.closeOutput});
  }
}

TEST(ProfileStore, ReporterIsReplacedAndItsResultReturned) {
  Recorder first, second;
  TProfileStore store(nullptr, first.reporter());
  store.SetReporter(second.reporter());
  // Report takes its reason from the last DOS error, so the number is set before each call. Error
  // 5 supplies the text "Permission denied".
  dos::SetLastError(5);
  EXPECT_EQ(store.Report(kGuardWStoreMessages.write, "f"), 7);
  EXPECT_TRUE(first.messages.empty());
  ASSERT_EQ(second.messages.size(), 1u);
  EXPECT_EQ(second.messages[0], "Cannot write to profile file f: Permission denied");
  dos::SetLastError(48);  // beyond the table of texts: nothing to say
  EXPECT_EQ(store.Report(kGuardWStoreMessages.write, "f"), 0);
  store.SetReporter(nullptr);
  // Back to an error that has a text, so that the 0 below can only come from the missing reporter.
  dos::SetLastError(5);
  EXPECT_EQ(store.Report(kGuardWStoreMessages.write, "f"), 0);
}

// What awkward files give: nothing crashes, hangs or reads outside a line.
TEST(ProfileStore, BadInputLoadsSafely) {
  test::TempDir dir;
  // The NUL case passes its length, 15, because a plain literal would be cut at the NUL. The
  // Ctrl+Z literal is split since the B after \x1a would otherwise be read as another hex digit.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"bare CR line ends form one line", "A.1\rB.2\rC.3\r", {"A.1\rB.2\rC.3\r"}},
      {"NUL ends the text of its line", std::string("A.1\0junk\r\nB.2\r\n", 15), {"A.1", "B.2"}},
      {"last line without CR LF counts", "B.2\r\nA.1", {"A.1", "B.2"}},
      {"Ctrl+Z ends the text file", "A.1\r\n\x1a" "B.2\r\n", {"A.1"}},
  };
  for (const Case& c : cases) {
    TProfileStore store(dir.Write("f", c.bytes).c_str());
    EXPECT_EQ(Lines(store), c.lines) << c.name;
  }
  std::string longLine = "LONG." + std::string(100000, 'x');
  TProfileStore longStore(dir.Write("long", longLine + "\r\nA.1\r\n").c_str());
  EXPECT_EQ(longStore.Count(), 2);  // an over-long line is read whole, not split
  EXPECT_EQ(std::string(longStore.FindValue("LONG")).size(), 100000u);

  std::string binary;
  // 7919 is odd, so each run of 256 steps produces every byte value once, NUL, CR, LF, Ctrl+Z and
  // the full stop included. Which lines result is left open; a line that is kept must contain a
  // full stop.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  TProfileStore binaryStore(dir.Write("bin", binary).c_str());
  for (const char* l = binaryStore.First(); l; l = binaryStore.Next())
    EXPECT_NE(std::string(l).find('.'), std::string::npos);
}

// Many record lines in a shuffled order, with duplicates, lower-case keys and lines that
// are no records among them.
std::string ShuffledRecords(int distinct, int duplicates, std::vector<std::string>* sorted) {
  std::vector<std::string> lines;
  // The value carries the index, so no two lines are equal whatever their keys. The multiplication
  // scatters the keys: index 1 gives "key_7919.v1", index 13 gives 102947 % 100003,
  // "key_2944.v13".
  for (int i = 0; i < distinct; ++i) lines.push_back("key_" + std::to_string(i * 7919 % 100003) + ".v" + std::to_string(i));
  // The remainder keeps the index among the original lines, so only those are repeated. Asking for
  // duplicates needs at least one distinct line, or this divides by zero.
  for (int i = 0; i < duplicates; ++i) lines.push_back(lines[static_cast<std::size_t>(i * 31 % distinct)]);
  lines.push_back("no full stop");
  // A fixed seed repeats the same order on every run with one standard library, so a failure can
  // be reproduced.
  std::mt19937 random(7);
  std::shuffle(lines.begin(), lines.end(), random);
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  if (sorted) {
    sorted->clear();
    // Works on a copy of each line, because the file must keep its lower-case keys. The expected
    // list is built without the store, by the same rules: skip non-records, raise the key, sort,
    // remove repeats.
    for (std::string line : lines) {
      if (line.find('.') == std::string::npos) continue;
      for (std::size_t c = 0; c < line.find('.'); ++c) line[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[c])));
      sorted->push_back(line);
    }
    std::sort(sorted->begin(), sorted->end());
    // std::unique removes only neighbours that are equal, so it depends on the sort before it.
    sorted->erase(std::unique(sorted->begin(), sorted->end()), sorted->end());
  }
  return file;
}

// However its lines are ordered, a file loads as the sorted store without duplicates, up to
// as many records as a list holds; duplicates do not count against that.
TEST(ProfileStore, AShuffledFileOfAsManyRecordsAsAListHoldsLoadsSorted) {
  test::TempDir dir;
  std::vector<std::string> expected;
  // The file has 5001 lines more than a list holds, yet only the distinct records count. A loader
  // that stopped at the limit before removing duplicates would refuse it.
  std::string path = dir.Write("big.prf", ShuffledRecords(TLineList::kMaxLines, 5000, &expected));
  Recorder recorder;
  TProfileStore store(path.c_str(), recorder.reporter());
  EXPECT_FALSE(store.TooLarge());
  EXPECT_EQ(store.Count(), TLineList::kMaxLines);
  EXPECT_EQ(Lines(store), expected);
  EXPECT_TRUE(recorder.messages.empty());
  // The store goes on as before: a record added in its place, the file written in order.
  EXPECT_GE(store.AddRecord("KEY_0", "x"), -1);
  EXPECT_EQ(store.Save(dir.Path("copy.prf").c_str()), 0);
  TProfileStore again(dir.Path("copy.prf").c_str());
  EXPECT_EQ(Lines(again), Lines(store));
}

// One distinct record more than a list holds, or a file larger than any profile: refused
// whole, the store empty, nothing reported through the file messages (the caller says why).
TEST(ProfileStore, AFileOfMoreRecordsThanAListHoldsOrOfAnyLargerSizeIsRefusedWhole) {
  test::TempDir dir;
  const std::string tooMany = dir.Write("many.prf", ShuffledRecords(TLineList::kMaxLines + 1, 0, nullptr));
  std::string huge(static_cast<std::size_t>(kMostProfileBytes) + 1, 'x');
  // Eight bytes replace eight, so the file stays one byte over the limit. It holds one good record
  // and a long line that is none, so the refusal can only come from the size, and an empty store
  // shows that the good record was not kept either.
  huge.replace(0, 8, "AD_X.1\r\n");
  const std::string tooBig = dir.Write("huge.prf", huge);
  for (const std::string& path : {tooMany, tooBig}) {
    SCOPED_TRACE(path);
    Recorder recorder;
    TProfileStore store(path.c_str(), recorder.reporter());
    EXPECT_TRUE(store.TooLarge());
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(recorder.messages.empty());
    store.Load(dir.Write("small.prf", "AD_X.1\r\n").c_str());
    EXPECT_FALSE(store.TooLarge()) << "each load starts afresh";
    EXPECT_EQ(store.Count(), 1);
  }
}

}  // namespace
