// report: the profiles of a site's directories, each with its kind, its stamp, whether it
// carries the current password code, its size and its time; and a summary.
#include <ctime>
#include <string>

#include "core/crc.h"
#include "core/crc_stamp.h"
#include "core/profile_report.h"
#include "platform/dos/code_page.h"
#include "platform/dos/file.h"
#include "platform/dos/program_directory.h"
#include "tools/vigprof/output.h"
#include "tools/vigprof/profile_walk.h"
#include "tools/vigprof/progress.h"
#include "tools/vigprof/stamp_words.h"
#include "tools/vigprof/verbs.h"

namespace {

constexpr int kExitFound = 1;
constexpr int kExitFailed = 2;

struct ReportRequest {
  bool json = false;
  bool onlyModified = false;  // a stamp that is not valid: modified, or in error
  bool onlyStale = false;     // another password code than password.dat's
  std::string directory;      // of password.dat
  Arguments operands;
};

// Options and operands may be mixed in any order until "--", after which even a name with a
// leading dash is an operand. A "--dir" with nothing after it fails its own test and falls through
// to the error, as does a lone "-". The error returns use the comma operator: they set the reason,
// then return false.
bool ParseReport(const Arguments& args, ReportRequest& request, std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-') request.operands.push_back(arg);
    else if (arg == "--") optionsEnded = true;
    else if (arg == "--json") request.json = true;
    else if (arg == "--modified") request.onlyModified = true;
    else if (arg == "--stale") request.onlyStale = true;
    else if (arg == "--dir" && i + 1 < args.size()) request.directory = args[++i];
    else return error = "report: unknown or incomplete option '" + arg + "'", false;
  }
  if (request.operands.empty()) return error = "report takes one DIR or FILE or more", false;
  if (request.directory.empty()) request.directory = dos::ProgramDirectory();
  return true;
}

// Unknown leaves the switch and shares the final return, which also gives a value outside the
// enumeration a word.
const char* StandingWord(CodeStanding standing) {
  switch (standing) {
    case CodeStanding::Current: return "current";
    case CodeStanding::Stale: return "stale";
    case CodeStanding::Missing: return "missing";
    case CodeStanding::Unknown: break;
  }
  return "unknown";
}

// Profiles saved in one run share their second, so the last text is kept: formatting a
// time costs more than the rest of a report line.
const std::string& TimeText(std::int64_t seconds, bool utc) {
  // The cache is shared by all calls and the result refers to it, so a caller must copy or use the
  // text before asking for another time. The zone is part of the key because the same second reads
  // differently in UTC and in local time.
  static std::int64_t lastSeconds = -1;
  static bool lastUtc = false;
  static std::string lastText;
  if (seconds == lastSeconds && utc == lastUtc) return lastText;
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (utc) gmtime_r(&time, &parts);
  else localtime_r(&time, &parts);
  char text[32];
  // With a four-digit year the longer form, such as 1970-01-01T00:00:00Z for second 0, takes 20
  // characters and the terminating null, well within the buffer.
  std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &parts);
  lastSeconds = seconds;
  lastUtc = utc;
  lastText = text;
  return lastText;
}

// Keeps two independent tallies, so each file counts once by its stamp and once by its password
// code. The listed count is not touched by Add; RunReport raises it for the files it prints.
struct ReportCounts {
  StampCounts stamps;
  int current = 0, stale = 0, missing = 0, unknown = 0, listed = 0;

  void Add(const ProfileFacts& facts) {
    stamps.Add(facts.stamp);
    switch (facts.code) {
      case CodeStanding::Current: ++current; break;
      case CodeStanding::Stale: ++stale; break;
      case CodeStanding::Missing: ++missing; break;
      case CodeStanding::Unknown: ++unknown; break;
    }
  }
  std::string Text() const {
    return stamps.Text() + "; password code " + std::to_string(current) + " current, " + std::to_string(stale) +
           " stale, " + std::to_string(missing) + " missing, " + std::to_string(unknown) + " unknown; " +
           std::to_string(listed) + " listed";
  }
  Json ToJson() const {
    Json summary = stamps.ToJson();
    summary["current"] = current;
    summary["stale"] = stale;
    summary["missing"] = missing;
    summary["unknown"] = unknown;
    summary["listed"] = listed;
    return summary;
  }
  // 0 every profile valid and current, 1 any modified or stale, 2 any error.
  int ExitStatus() const {
    // The stamps decide first, and a stale code only raises a 0 to 1. One stale profile among
    // valid ones gives 1, but with a file in error the status stays 2. Missing and unknown codes
    // do not change it.
    int stamp = stamps.ExitStatus();
    if (stamp == 0 && stale > 0) return kExitFound;
    return stamp;
  }
};

// With both filters a file needs to match only one of them. The modified filter takes every stamp
// other than valid, errors included; the stale filter leaves out missing and unknown codes.
bool Selected(const ReportRequest& request, const ProfileFacts& facts) {
  if (!request.onlyModified && !request.onlyStale) return true;
  return (request.onlyModified && facts.stamp != kStampDone) || (request.onlyStale && facts.code == CodeStanding::Stale);
}

void PrintFacts(const std::string& file, const ProfileFacts& facts, bool json) {
  const bool checked = facts.stamp == kStampDone || facts.stamp == kStampModified;
  if (json) {
    Json object = StampJson(file, facts.stamp);
    // Facts that were not read become null, so every object has the same keys apart from the error
    // details that StampJson adds.
    object["kind"] = facts.read ? Json(facts.kind == ProfileKind::Master ? "master" : "user") : Json();
    object["password"] = StandingWord(facts.code);
    object["size"] = facts.read ? Json(facts.size) : Json();
    // JSON carries the time in UTC, while the text line below shows it in local time.
    object["time"] = facts.read ? Json(TimeText(facts.modified, true)) : Json();
    WriteJson(object);
    return;
  }
  if (!facts.read) {
    WriteLine(file + ": error " + std::to_string(facts.stamp) + ": " + StampFailureText(file, facts.stamp));
    return;
  }
  std::string line = file;
  // Apart from the name, the line needs at most 65 characters plus the digits of the size, so one
  // reservation normally covers all the appends.
  line.reserve(file.size() + 80);
  line += facts.kind == ProfileKind::Master ? ": master, " : ": user, ";
  line += checked ? StampWord(facts.stamp) : "error " + std::to_string(facts.stamp);
  line += ", password ";
  line += StandingWord(facts.code);
  line += ", ";
  line += std::to_string(facts.size);
  line += " bytes, ";
  line += TimeText(facts.modified, false);
  WriteLine(line);
}

}  // namespace

int RunReport(const Arguments& args) {
  ReportRequest request;
  std::string error;
  if (!ParseReport(args, request, error)) return UsageError(error);
  const ProfileList list = ListProfiles(request.operands, true);
  const std::optional<std::string> currentCode = CurrentPasswordCode(request.directory);
  // Without a current code the report still runs, since stamps, sizes and times do not depend on
  // it; only the comparison of codes is lost.
  if (!currentCode)
    WriteLine(stderr, "vigprof: " + dos::JoinPath(request.directory, "password.dat") +
                          ": no password code: each profile's is unknown");
  const CrcTablePtr table = BuildCrcTable();
  if (!table) {
    WriteLine(stderr, "vigprof: no memory for the CRC table");
    return kExitFailed;
  }
  ReportCounts counts;
  // Directories that could not be read start the error count but are not counted as files. Three
  // valid files and one such directory give "3 files: 3 valid, 0 modified, 1 errors" and exit
  // status 2.
  counts.stamps.errors = list.unreadable;
  // One buffer and one CRC table serve all the files, so neither is set up again for each.
  std::vector<unsigned char> buffer;
  {
    // The inner block ends the progress object's life before the summary is written, because its
    // destructor is what clears the progress line.
    TProgress progress(list.files.size());
    for (const std::string& file : list.files) {
      const ProfileFacts facts = ReadProfileFacts(file, currentCode, *table, buffer);
      // Counting comes before the filter, so the summary and the exit status cover every file,
      // even those not listed.
      counts.Add(facts);
      if (Selected(request, facts)) {
        ++counts.listed;
        PrintFacts(file, facts, request.json);
      }
      progress.Step();
    }
  }
  if (request.json) WriteJson({{"summary", counts.ToJson()}});
  else WriteLine(counts.Text());
  return counts.ExitStatus();
}
