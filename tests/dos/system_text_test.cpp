// Where the programs' character sets meet the system's encoding: names at the file calls,
// texts from the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos/directory.h"
#include "platform/dos/file.h"
#include "platform/dos/system_text.h"
#include "tests/support/scoped_locale.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs with the locale of an ordinary system; names are kept as the system has them
// again afterwards.
class SystemNames : public ::testing::Test {
 protected:
  void TearDown() override { dos::KeepNamesIn(std::nullopt); }
  test::ScopedLocale locale{"C.UTF-8"};
  test::TempDir dir;
};

TEST_F(SystemNames, EachProgramsSetWritesItsNamesInUtf8AndReadsThemBack) {
  struct Case {
    std::optional<dos::CharacterSet> set;
    std::string kept;    // as the program keeps the name
    std::string system;  // as the file system has it
  };
  for (const Case& c : {Case{dos::CharacterSet::Oem, "caf\x82 na\x8Bve \xE1\xCD.prf", "café naïve ß═.prf"},
                        Case{dos::CharacterSet::Ansi, "caf\xE9 \x80 \x8A.prf", "café € Š.prf"},
                        Case{std::nullopt, "caf\xC3\xA9.prf", "café.prf"}}) {
    dos::KeepNamesIn(c.set);
    std::string system, back;
    ASSERT_TRUE(dos::ToSystemName(c.kept, system));
    EXPECT_EQ(system, c.system);
    ASSERT_TRUE(dos::FromSystemName(system, back));
    EXPECT_EQ(back, c.kept);
  }
}

// A name on disk that the set cannot show is refused, never turned into another name.
TEST_F(SystemNames, ANameTheSetCannotShowIsRefused) {
  dos::KeepNamesIn(dos::CharacterSet::Oem);
  std::string kept = "unchanged";
  for (const char* system : {"中.prf", "€.prf", "caf\xE9.prf" /* Latin-1 bytes, no UTF-8 */}) {
    EXPECT_FALSE(dos::FromSystemName(system, kept)) << system;
  }
  dos::KeepNamesIn(dos::CharacterSet::Ansi);
  EXPECT_FALSE(dos::FromSystemName("═.prf", kept));
  EXPECT_TRUE(dos::FromSystemName("€.prf", kept));
  EXPECT_EQ(kept, "\x80.prf");
}

TEST_F(SystemNames, FileCallsTouchTheFileSystemUnderTheSystemsName) {
  dos::KeepNamesIn(dos::CharacterSet::Oem);
  dir.Write("naïve.prf", "AD_MASTER.1\r\n");
  const std::string existing = dir.Path("na\x8Bve.prf");
  EXPECT_TRUE(dos::Exists(existing));
  EXPECT_TRUE(dos::IsRegularFile(existing));
  EXPECT_TRUE(dos::CanReadAndWrite(existing));
  dos::File in;
  ASSERT_TRUE(in.Open(existing, dos::OpenMode::ReadText));
  std::string line;
  EXPECT_EQ(in.ReadLine(line), dos::ReadResult::Line);
  EXPECT_EQ(line, "AD_MASTER.1");

  dos::File out;
  ASSERT_TRUE(out.Open(dir.Path("caf\x82.prf"), dos::OpenMode::WriteText));
  ASSERT_TRUE(out.WriteLine("X.1") && out.Close());
  EXPECT_EQ(dir.Read("café.prf"), "X.1\r\n");
  ASSERT_TRUE(dos::Rename(dir.Path("caf\x82.prf"), dir.Path("\xE1.prf")));
  EXPECT_TRUE(dir.Has("ß.prf"));
  ASSERT_TRUE(dos::Remove(dir.Path("\xE1.prf")));
  EXPECT_FALSE(dir.Has("ß.prf"));
  dos::SavedDirectory saved;
  ASSERT_TRUE(dos::ChangeDirectory(dir.path()));
  EXPECT_TRUE(dos::Exists("na\x8Bve.prf"));
  EXPECT_TRUE(saved.Restore());

  // Links are followed to the name the program keeps; one to a name it cannot show
  // leaves the link's own name.
  std::filesystem::create_symlink("naïve.prf", dir.Path("link.prf"));
  std::filesystem::create_symlink("中.prf", dir.Path("far.prf"));
  EXPECT_EQ(dos::FollowLinks(dir.Path("link.prf")), existing);
  EXPECT_EQ(dos::FollowLinks(dir.Path("far.prf")), dir.Path("far.prf"));
}

TEST_F(SystemNames, TheCLocaleCountsAsUtf8AndOtherEncodingsGoThroughTheirTables) {
  {
    test::ScopedLocale plain("C");
    EXPECT_EQ(dos::SystemEncoding(), "UTF-8");
  }
  std::u32string characters;
  ASSERT_TRUE(dos::DecodeText("caf\xE9", "ISO-8859-1", characters));
  EXPECT_EQ(characters, U"café");
  std::string latin;
  ASSERT_TRUE(dos::EncodeText(U"café", "ISO-8859-1", latin));
  EXPECT_EQ(latin, "caf\xE9");
  EXPECT_FALSE(dos::EncodeText(U"Ω", "ISO-8859-1", latin));
}

TEST_F(SystemNames, SystemTextInACodePageTellsTheFirstCharacterItLacks) {
  struct Case {
    std::string text;
    bool ok;
    bool valid;
    char32_t missing;
    std::string converted;
  };
  for (const Case& c : {Case{"Virus in café", true, true, 0, "Virus in caf\x82"},
                        Case{"box ═░", true, true, 0, "box \xCD\xB0"},
                        Case{"price 5€ 中", false, true, U'€', ""},
                        Case{"caf\xE9", false, false, 0, ""}}) {
    std::string converted = "before";
    dos::TextConversion result = dos::SystemTextToSet(c.text, dos::CharacterSet::Oem, converted);
    EXPECT_EQ(result.ok, c.ok) << c.text;
    EXPECT_EQ(result.validInEncoding, c.valid) << c.text;
    EXPECT_EQ(result.missing, c.missing) << c.text;
    if (c.ok) {
      EXPECT_EQ(converted, c.converted) << c.text;
    }
  }
}

}  // namespace
