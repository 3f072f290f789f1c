#include "core/profile_report.h"

#include <string_view>

#include "core/crc_stamp.h"
#include "core/password.h"
#include "core/profile_store.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"

namespace {

// Profiles are small: a file up to this size is read once and checked in memory; a larger
// one is read as the check and the store read it.
constexpr std::uint64_t kWholeReadLimit = 1 << 20;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two codes are the same when their eight hexadecimal digits are, letter case aside.
bool SameCode(const std::string& a, const std::string& b) {
  if (a.size() < kPasswordCodeLength || b.size() < kPasswordCodeLength) return false;
  for (std::size_t i = 0; i < kPasswordCodeLength; ++i) {
    if (HexValue(a[i]) < 0 || HexValue(a[i]) != HexValue(b[i])) return false;
  }
  return a.size() == kPasswordCodeLength;
}

CodeStanding StandingOf(const std::string& code, const std::optional<std::string>& currentCode) {
  if (code.empty()) return CodeStanding::Missing;
  if (!currentCode) return CodeStanding::Unknown;
  return SameCode(code, *currentCode) ? CodeStanding::Current : CodeStanding::Stale;
}

// Whether a line begins with the key and its full stop, the key in any letter case.
bool BeginsWithKey(std::string_view line, std::string_view key) {
  if (line.size() <= key.size() || line[key.size()] != '.') return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = line[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != key[i]) return false;
  }
  return true;
}

bool IsReportedRecord(std::string_view line) {
  return BeginsWithKey(line, record::kMaster) || BeginsWithKey(line, record::kPasswordString);
}

// The store of the records the report reads, from the file's contents: the lines as the
// store reads them, but only those of the two keys. Sorting the others in is most of the
// time a report would take, so each line is looked at as it lies first, and only one of
// the two keys is read by the rules of text (which can only shorten it).
void LoadReportedRecords(std::string_view contents, TProfileStore& store) {
  contents = contents.substr(0, contents.find('\x1A'));  // Ctrl+Z ends a text
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    const std::string_view raw = contents.substr(0, end == std::string_view::npos ? contents.size() : end + 1);
    contents.remove_prefix(raw.size());
    if (!IsReportedRecord(raw)) continue;
    dos::TextLines one(raw);
    std::string line;
    if (one.Next(line) && IsReportedRecord(line)) store.Add(line.c_str());
  }
}

}  // namespace

ProfileFacts ReadProfileFacts(const std::string& path, const std::optional<std::string>& currentCode,
                              const CrcTable& table, std::vector<unsigned char>& buffer) {
  ProfileFacts facts;
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadPlainBinary)) {
    facts.stamp = kStampCannotOpen;
    return facts;
  }
  facts.size = file.LengthAtOpen();
  facts.modified = file.ModifiedAtOpen();
  TProfileStore store;
  if (facts.size <= kWholeReadLimit) {
    buffer.resize(static_cast<std::size_t>(facts.size) + 1);
    const long got = file.ReadAt(0, buffer.data(), buffer.size());
    file.Close();
    if (got < 0) {
      facts.stamp = kStampReadFailed;
      return facts;
    }
    const std::size_t size = static_cast<std::size_t>(got);
    facts.stamp = CheckStampOfContents(buffer.data(), size, table);
    LoadReportedRecords(std::string_view(reinterpret_cast<const char*>(buffer.data()), size), store);
  } else {
    file.Close();
    facts.stamp = CheckStamp(path, nullptr, &table);
    bool failed = false;
    store.SetReporter([&failed](const char*) { return failed = true, 0; });
    store.Load(path.c_str());
    if (failed) return facts;
  }
  facts.read = true;
  facts.kind = ReadKind(store, Administrator::GuardW);
  const char* code = store.FindValue(record::kPasswordString);
  facts.passwordCode = code ? code : "";
  facts.code = StandingOf(facts.passwordCode, currentCode);
  return facts;
}

std::optional<std::string> CurrentPasswordCode(const std::string& programDirectory) {
  PasswordReading reading = ReadPasswordFile(Administrator::GuardW, PasswordFileIn(programDirectory));
  if (IsFailing(reading.state)) return std::nullopt;
  return reading.storedCode;
}
