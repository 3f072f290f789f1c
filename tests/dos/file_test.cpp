/*
 * Checks file access with DOS rules on top of the real file system: text-mode reading, CR LF
 * writing, the read-only attribute, and the error numbers with their texts. A call that fails
 * returns false and leaves its number in dos::LastError, so the tests read that number directly
 * after the call, before another one can replace it. The last test holds the in-memory line
 * splitter to the same results as a text-mode read.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Stops at the first result that is not a line, so a read error looks like the end of the file
// here. The open is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::vector<std::string> ReadAllLines(const std::string& path) {
  dos::File file;
  EXPECT_TRUE(file.Open(path, dos::OpenMode::ReadText));
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line) == dos::ReadResult::Line) lines.push_back(line);
  return lines;
}

TEST(DosFile, TextLinesFollowDosTextMode) {
  // Blank lines count as lines at this level, and a final CR LF does not add an empty one after
  // it: "\r\n\r\n" gives two lines, an empty file none.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A.1\r\nB.2\r\n", {"A.1", "B.2"}},
      {"A.1\nB.2", {"A.1", "B.2"}},           // lone LF and a last line without an end
      {"A.1\rB.2\r\n", {"A.1\rB.2"}},         // a lone CR is an ordinary character
      {"A.1\r\n\x1a" "B.2\r\n", {"A.1"}},     // Ctrl+Z ends the file
      {std::string("A.1\0xyz\r\nB.2\r\n", 14), {"A.1", "B.2"}},  // NUL ends the line's text
      {"", {}},
      {"\r\n\r\n", {"", ""}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.Write("f.txt", c.bytes);
    EXPECT_EQ(ReadAllLines(path), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(DosFile, FailuresCarryDosErrorNumbers) {
  test::TempDir dir;
  dos::File file;
  EXPECT_FALSE(file.Open(dir.Path("missing"), dos::OpenMode::ReadText));
  EXPECT_EQ(dos::LastError(), dos::kErrorNoSuchFile);
  EXPECT_STREQ(dos::ErrorText(dos::LastError()), "No such file or directory");
  // A missing parent directory gives the same number as a missing file, even when opening for
  // writing.
  EXPECT_FALSE(file.Open(dir.Path("missing/deeper"), dos::OpenMode::WriteText));
  EXPECT_EQ(dos::LastError(), dos::kErrorNoSuchFile);
  // Opening a directory as a file counts as permission denied, not as a missing file.
  EXPECT_FALSE(file.Open(dir.path(), dos::OpenMode::ReadText));
  EXPECT_EQ(dos::LastError(), dos::kErrorPermissionDenied);
  std::string existing = dir.Write("x", "1");
  EXPECT_FALSE(file.Open(existing, dos::OpenMode::CreateNewBinary));
  EXPECT_EQ(dos::LastError(), dos::kErrorFileExists);
}

// A file size limit makes a write fail as a full disk does on DOS; it must not end the
// program with SIGXFSZ, whatever the program's own signal dispositions are.
TEST(DosFile, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  test::TempDir dir;
  std::string path = dir.Path("big.prf");
  // The size limit and the signal disposition belong to a process, so they are set in a child and
  // leave the test program as it was.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    // The limit of 1024 bytes is far below the 200000 written, so the data cannot fit however it
    // is buffered.
    struct rlimit limit {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    dos::File file;
    if (!file.Open(path, dos::OpenMode::WriteText)) ::_exit(3);
    // Buffered data may reach the disk only at the close, so success needs both calls. The child
    // exits with 0 when the failure carries the expected number, 4 when it does not, and 3 when
    // the open already failed.
    bool written = file.Write(std::string(200000, 'x')) && file.Close();
    ::_exit(!written && dos::LastError() == dos::kErrorFileTooLarge ? 0 : 4);
  }
  auto status = test::WaitWithDeadline(child);
  ASSERT_TRUE(status) << "the child did not end";
  // A child ended by SIGXFSZ shows up here, apart from one that ran to its end with a wrong
  // result.
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "the write is reported as failed, as a full disk";
}

// Numbers 0 to 47 are in the table. One without a wording gives an empty string, while one outside
// the table gives null, so callers can tell the two apart.
TEST(DosErrors, TableHasFortyEightEntries) {
  EXPECT_STREQ(dos::ErrorText(0), "Error 0");
  EXPECT_STREQ(dos::ErrorText(36), "Possible deadlock");
  EXPECT_STREQ(dos::ErrorText(14), "");
  EXPECT_STREQ(dos::ErrorText(47), "");
  EXPECT_EQ(dos::ErrorText(48), nullptr);
  EXPECT_EQ(dos::ErrorText(-1), nullptr);
}

TEST(DosFile, WriteLineEndsWithCrLfAndRenameRefusesExistingTarget) {
  test::TempDir dir;
  dos::File file;
  ASSERT_TRUE(file.Open(dir.Path("out"), dos::OpenMode::WriteText));
  EXPECT_TRUE(file.WriteLine("K.V"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(dir.Read("out"), "K.V\r\n");
  dir.Write("other", "");
  // A plain POSIX rename would replace the target silently; here an existing target is an error,
  // even an empty one.
  EXPECT_FALSE(dos::Rename(dir.Path("out"), dir.Path("other")));
  EXPECT_EQ(dos::LastError(), dos::kErrorFileExists);
}

}  // namespace

namespace {

// A file without write bits carries the DOS read-only attribute: nobody writes it, root
// included, but it still reads.
TEST(DosFile, ReadOnlyAttributeRefusesEveryWrite) {
  test::TempDir dir;
  std::string path = dir.Write("ro", "K.V\r\n");
  ::chmod(path.c_str(), 0444);
  dos::File file;
  for (dos::OpenMode mode : {dos::OpenMode::WriteText, dos::OpenMode::ReadWriteBinary,
                             dos::OpenMode::CreateBinary}) {
    EXPECT_FALSE(file.Open(path, mode));
    EXPECT_EQ(dos::LastError(), dos::kErrorPermissionDenied);
  }
  EXPECT_FALSE(dos::CanReadAndWrite(path));
  EXPECT_EQ(dos::LastError(), dos::kErrorPermissionDenied);
  // On POSIX, removing a file depends on the rights of its directory, not on its own write bits,
  // so this refusal has to come from a check of the attribute.
  EXPECT_FALSE(dos::Remove(path));
  EXPECT_EQ(dos::LastError(), dos::kErrorPermissionDenied);
  EXPECT_TRUE(file.Open(path, dos::OpenMode::ReadText));
  // Two of the refused modes would have created the file anew; the contents show that the refusal
  // came before any truncation.
  EXPECT_EQ(dir.Read("ro"), "K.V\r\n");
  EXPECT_FALSE(dos::CanReadAndWrite(dir.Path("missing")));
  EXPECT_EQ(dos::LastError(), dos::kErrorNoSuchFile);
}

}  // namespace

namespace {

// Text in memory splits into the lines a text-mode read gives of the same bytes.
TEST(TextLines, SplitAsATextModeReadDoes) {
  using namespace std::string_literals;
  // No expected lines are listed, since the file read is the reference. The s suffix keeps the
  // text after the NUL, and the literal is split after \x1A because the a of "after" is a hex
  // digit.
  const std::string cases[] = {
      "", "one", "one\r\ntwo\r\n", "a\nb", "lone\rcr\r\n", "ends in cr\r", "nul\0cut\r\nnext"s, "before\x1A" "after\r\n",
      "\r\n\r\n", "\n", "x\r\r\n",
  };
  test::TempDir dir;
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    dos::File file;
    ASSERT_TRUE(file.Open(dir.Write("t.txt", text), dos::OpenMode::ReadText));
    std::vector<std::string> read, split;
    for (std::string line; file.ReadLine(line) == dos::ReadResult::Line;) read.push_back(line);
    dos::TextLines lines(text);
    for (std::string line; lines.Next(line);) split.push_back(line);
    EXPECT_EQ(split, read);
  }
}

}  // namespace
