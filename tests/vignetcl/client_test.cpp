// The desktop client's pieces: its text as the desktop shows it, its log lines and journal
// fields, the burst of notifications, its command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "alert/linux/alert_burst.h"
#include "alert/linux/alert_log.h"
#include "alert/linux/options.h"
#include "alert/linux/received_alert.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vignetcl;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// An alert whose fields all hold different values, so that a mix-up of two of them shows in the
// expected strings. The node prints as 7F0000011234; a test that needs a second sender changes
// only its last byte, so 0x35 gives 7F0000011235.
ReceivedAlert AnAlert(const std::string& text, uint8_t lastNodeByte = 0x34) {
  ReceivedAlert alert;
  alert.text = text;
  alert.serverNetwork = 7;
  alert.serverNode = {0x7F, 0x00, 0x00, 0x01, 0x12, lastNodeByte};
  alert.serverSocket = 0x4567;
  alert.clientSocket = 0x8717;
  alert.result = 1;
  return alert;
}

TEST(ShownText, IsWhatTheTextScreenWritesByTeletype) {
  const struct {
    // The length 19 in the third case is given because the literal holds a null, where a plain
    // conversion to std::string would stop. It counts 18 characters and the literal's own closing
    // null, and both nulls are gone from the expected text, as are the bell and the backspace.
    // Bytes 1 and 2, though control codes too, come out as faces.
    std::string oem, shown;
  } cases[] = {
      {"Virus in caf\x82", "Virus in café"},
      {"one\r\ntwo\nthree\rfour", "one\ntwo\nthree\nfour"},
      {std::string("bell\a back\b zero\0!", 19), "bell back zero!"},
      {"\x01\x02 \x7F \xB0\xDB \xE1\xF6\xFB", "☺☻ ⌂ ░█ ß÷√"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.oem), c.shown) << c.oem;
  EXPECT_EQ(OneLine("one\ntwo"), "one / two");
}

TEST(AlertLog, OneLineAndTheFieldsASiteFiltersOn) {
  // The line break in the text is followed by words that could pass for a log entry. In the log
  // line the break must become " / ", so that one alert stays one line; the VIGNET_TEXT field
  // keeps it as a newline.
  ReceivedAlert alert = AnAlert("Virus W32.Test in F:\\DATA\\caf\x82.EXE\r\nforged: line");
  std::string line = AlertLine(alert);
  EXPECT_EQ(line, "alert from node 7F0000011234 socket 0x4567 (network 00000007) on 0x8717, answered with result "
                  "1 (shown): Virus W32.Test in F:\\DATA\\café.EXE / forged: line");
  // ElementsAre fixes the order as well as the content, and a field added to AlertFields fails
  // here until it is listed.
  EXPECT_THAT(AlertFields(alert),
              ElementsAre(Pair("MESSAGE", line), Pair("MESSAGE_ID", kAlertMessageId), Pair("PRIORITY", "2"),
                          Pair("SYSLOG_IDENTIFIER", "vignetcl"),
                          Pair("VIGNET_TEXT", "Virus W32.Test in F:\\DATA\\café.EXE\nforged: line"),
                          Pair("VIGNET_SERVER_NETWORK", "00000007"), Pair("VIGNET_SERVER_NODE", "7F0000011234"),
                          Pair("VIGNET_SERVER_SOCKET", "0x4567"), Pair("VIGNET_CLIENT_SOCKET", "0x8717"),
                          Pair("VIGNET_RESULT", "1")));

  for (auto [form, prefix] : {std::pair{LogForm::kPlain, ""}, std::pair{LogForm::kPrefixed, "<2>"}}) {
    // open_memstream sets the pointer and size reliably only after a flush or close, so the stream
    // is closed before they are read. The buffer then belongs to the caller, hence the free at the
    // end.
    char* written = nullptr;
    size_t size = 0;
    std::FILE* err = ::open_memstream(&written, &size);
    AlertLog log(form, err);
    alert.result = 0;
    log.Alert(alert);
    log.Say(kWarning, "no session bus");
    std::fclose(err);
    std::string expected = std::string(prefix) + "vignetcl: " + AlertLine(alert) + "\n" +
                           (form == LogForm::kPlain ? "" : "<4>") + "vignetcl: no session bus\n";
    EXPECT_EQ(std::string(written, size), expected);
    // The expected string is itself built with AlertLine, so this checks separately that the
    // changed result reached the wording.
    EXPECT_THAT(expected, HasSubstr("result 0 (not shown)"));
    std::free(written);
  }
}

// Standard error is the journal's stream exactly when JOURNAL_STREAM names its device and
// inode; anything else (another file, no variable, nonsense) is not.
TEST(AlertLog, ChoosesTheJournalOnlyForTheJournalsStream) {
  test::TempDir dir;
  std::string file = dir.Write("stream", "");
  // The body replaces standard error and the environment of its whole process, so it runs in a
  // child. Expectations failing there would not be counted in the parent; the checks add up their
  // failures instead, and the sum must be 0.
  int status = test::RunInChild([&] {
    int fd = ::open(file.c_str(), O_WRONLY);
    ::dup2(fd, STDERR_FILENO);
    struct stat own;
    ::fstat(STDERR_FILENO, &own);
    std::string mine = std::to_string(own.st_dev) + ":" + std::to_string(own.st_ino);
    // Same device, next inode: a comparison of the device alone would wrongly accept this.
    std::string other = std::to_string(own.st_dev) + ":" + std::to_string(own.st_ino + 1);
    int failures = 0;
    ::unsetenv("JOURNAL_STREAM");
    failures += StandardErrorIsJournal();
    ::setenv("JOURNAL_STREAM", other.c_str(), 1);
    failures += StandardErrorIsJournal();
    failures += AlertLog(LogForm::kAuto).form() != LogForm::kPlain;
    ::setenv("JOURNAL_STREAM", "nonsense", 1);
    failures += StandardErrorIsJournal();
    ::setenv("JOURNAL_STREAM", mine.c_str(), 1);
    failures += !StandardErrorIsJournal();
    failures += AlertLog(LogForm::kAuto).form() != LogForm::kJournal;
    return failures;
  });
  EXPECT_EQ(status, 0);
}

TEST(AlertBurst, CountsTheAlertsOfOneNotificationAndKeepsTheLastTen) {
  AlertBurst burst;
  burst.Add(AnAlert("first"));
  EXPECT_EQ(burst.Summary(), "Alert from node 7F0000011234");
  EXPECT_EQ(burst.Body(), "first");
  // With "first" these sixteen make 17. The summary counts them all, while the body shows only the
  // newest.
  for (int i = 2; i <= 17; ++i) burst.Add(AnAlert("alert " + std::to_string(i)));
  EXPECT_EQ(burst.Summary(), "17 alerts from node 7F0000011234");
  EXPECT_EQ(burst.Body(), "alert 17");
  burst.Add(AnAlert("from elsewhere", 0x35));
  EXPECT_EQ(burst.Summary(), "18 alerts from 2 nodes");
  // Keep puts the alert among the last ten only: count, nodes and body stay as they were.
  burst.Keep(AnAlert("not shown", 0x36));
  EXPECT_EQ(burst.Summary(), "18 alerts from 2 nodes") << "an alert not shown is not counted";
  EXPECT_EQ(burst.Body(), "from elsewhere");

  burst.Shown();
  EXPECT_TRUE(burst.AllShown());
  burst.Closed();
  EXPECT_EQ(burst.count(), 0);
  burst.Add(AnAlert("after\r\nthe close", 0x35));
  EXPECT_EQ(burst.Summary(), "Alert from node 7F0000011235");
  EXPECT_EQ(burst.Body(), "after\nthe close");

  // The last alerts outlive the notification: newest first, ten of them, one line each.
  EXPECT_EQ(burst.LastAlertsSummary(), "The last 10 alerts");
  std::string body = burst.LastAlertsBody();
  std::vector<std::string> lines;
  // The body has no newline after its last line, so the end of the string closes that piece too;
  // start then becomes size + 1 and the loop ends.
  for (size_t start = 0, end; start <= body.size(); start = end + 1) {
    end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    lines.push_back(body.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), AlertBurst::kKept);
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9] 7F0000011235: after / the close"));
  EXPECT_THAT(lines[1], ::testing::EndsWith(" 7F0000011236: not shown"));
  EXPECT_THAT(lines[2], ::testing::EndsWith(" 7F0000011235: from elsewhere"));
  // Twenty alerts were given in all. Newest first, places 0 to 2 are the three checked above and
  // alert 17 is at 3, which puts alert 11 at 9; alert 10 and older have dropped out.
  EXPECT_THAT(lines[9], ::testing::EndsWith(" 7F0000011234: alert 11"));
}

// Alerts that come while the notification's close is on its way never reach it: the close
// leaves them as the next burst, with their own nodes, rather than dropping them unshown.
TEST(AlertBurst, AlertsNotYetShownWhenTheNotificationClosesBeginTheNextBurst) {
  AlertBurst burst;
  for (int i = 1; i <= 3; ++i) burst.Add(AnAlert("shown " + std::to_string(i)));
  burst.Shown();
  burst.Add(AnAlert("late 1", 0x35));
  burst.Add(AnAlert("late 2", 0x35));
  EXPECT_FALSE(burst.AllShown());
  burst.Closed();
  // Five added, three of them marked by Shown: the close takes those three and leaves two. The
  // summary then names only the late alerts' node.
  EXPECT_EQ(burst.count(), 2);
  EXPECT_FALSE(burst.AllShown());
  EXPECT_EQ(burst.Summary(), "2 alerts from node 7F0000011235");
  EXPECT_EQ(burst.Body(), "late 2");
  burst.Shown();
  burst.Closed();
  EXPECT_EQ(burst.count(), 0);
  EXPECT_TRUE(burst.AllShown());
}

TEST(AlertBurst, MarkupOfAnAlertIsShownAsText) {
  // The ampersands of the inserted entities must not be escaped again: "<" gives "&lt;", not
  // "&amp;lt;".
  EXPECT_EQ(EscapeMarkup("<b>x</b> & 'y' \"z\""), "&lt;b&gt;x&lt;/b&gt; &amp; &apos;y&apos; &quot;z&quot;");
}

TEST(Options, SocketsAndLogForms) {
  const struct {
    std::vector<const char*> args;
    bool valid;
    // Sockets named on the command line replace the default 0x8717, and repeats collapse. In the
    // third case "8716" is read as hexadecimal and so equals 0x8716; read as decimal it would add
    // a third socket, 0x220C.
    std::vector<uint16_t> sockets;
    LogForm log;
  } cases[] = {
      {{}, true, {0x8717}, LogForm::kAuto},
      {{"--socket", "0x8716"}, true, {0x8716}, LogForm::kAuto},
      {{"--socket=0x8716", "--socket", "0x8717", "--socket", "8716"}, true, {0x8716, 0x8717}, LogForm::kAuto},
      {{"--log", "journal"}, true, {0x8717}, LogForm::kJournal},
      {{"--log=prefixed"}, true, {0x8717}, LogForm::kPrefixed},
      {{"--log", "plain"}, true, {0x8717}, LogForm::kPlain},
      {{"--socket", "0x4000"}, false, {}, LogForm::kAuto},
      {{"--socket"}, false, {}, LogForm::kAuto},
      {{"--sockets", "0x8717"}, false, {}, LogForm::kAuto},
      {{"--log", "syslog"}, false, {}, LogForm::kAuto},
      {{"text"}, false, {}, LogForm::kAuto},
  };
  for (const auto& c : cases) {
    // The array starts with the program's name but, unlike main's, has no null pointer after the
    // last argument, so the parser has to go by the count. The case of a lone "--socket" tries
    // that end.
    std::vector<const char*> argv = {"vignetcl"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options options;
    std::string error;
    bool valid = ParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
    EXPECT_EQ(valid, c.valid) << (c.args.empty() ? "" : c.args[0]);
    if (!c.valid) {
      EXPECT_FALSE(error.empty());
    }
    // The sockets and log form listed for refused command lines are only fillers and are not
    // compared.
    if (!valid || !c.valid) continue;
    EXPECT_EQ(options.sockets, c.sockets);
    EXPECT_EQ(options.log, c.log);
  }
}

}  // namespace
