#include "core/record_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/file_replacement.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"

// The strings go into the fields by position and share one type, so a swapped pair would compile
// and report the wrong step.
const RecordFileMessages kGuardWStoreMessages = {
    "Cannot open profile file %s for input: %s",
    "Cannot read from profile file %s: %s",
    "Cannot close profile input file %s: %s",
    "Cannot open profile file %s for output: %s",
    "Cannot write to profile file %s: %s",
    "Cannot close profile output file %s: %s",
};

const RecordFileMessages kGuardDStoreMessages = {
    "Cannot open file %s for input: %s",
    "Cannot read from file %s: %s",
    "Cannot close input file %s: %s",
    "Cannot open file %s for output: %s",
    "Cannot write to file %s: %s",
    "Cannot close output file %s: %s",
};

// An open format is known by its address, not by its text, so format should be one of the pointers
// in messages_. Without a reporter or an error text nothing is formatted and the result is 0.
int TRecordFile::Report(const char* format, const char* fileName) {
  if (!reporter_) return 0;
  int error = dos::LastError();
  const char* errorText = dos::ErrorText(error);
  if (!errorText) return 0;
  // A missing file is no failure for the open steps: a new profile starts empty.
  bool openFormat = format == messages_->openForInput || format == messages_->openForOutput;
  if (error == dos::kErrorNoSuchFile && openFormat) return 0;
  const char* name = fileName ? fileName : "";
  // The first call only measures; the buffer takes one byte more for the closing NUL, so a text of
  // 60 characters needs 61.
  int size = std::snprintf(nullptr, 0, format, name, errorText);
  if (size < 0) return 0;
  std::vector<char> message(static_cast<std::size_t>(size) + 1);
  std::snprintf(message.data(), message.size(), format, name, errorText);
  return reporter_(message.data());
}

bool TRecordFile::AsStored(std::string&) const { return true; }

// Reads every line as the store keeps it into records, in the order read; false when
// reading stopped: a failed read (reported, the records read before it kept) or more
// distinct records than a list holds (TooLarge, nothing kept).
bool TRecordFile::ReadRecords(dos::File& file, const char* fileName, std::deque<std::string>& records) {
  std::unordered_set<std::string_view> distinct;  // views of the records, which stay in place
  std::string line;
  for (;;) {
    dos::ReadResult result = file.ReadLine(line);
    if (result == dos::ReadResult::End) return true;
    if (result == dos::ReadResult::Failed) {
      Report(messages_->read, fileName);
      return false;
    }
    line.resize(std::strlen(line.c_str()));  // a NUL ends the text of its line
    if (!AsStored(line) || distinct.count(line)) continue;
    if (static_cast<int>(distinct.size()) == kMaxLines) {
      tooLarge_ = true;
      records.clear();
      return false;
    }
    distinct.insert(records.emplace_back(line));
  }
}

void TRecordFile::Forget(const char* fileName) {
  Clear();
  linesAsRead_.clear();
  tooLarge_ = false;
  SetFileName(fileName);
}

void TRecordFile::Load(const char* fileName) {
  Forget(fileName);
  if (!fileName) return;
  // Only a plain file holds records: a pipe would block the program and a device never
  // ends (a directory fails to open as on DOS).
  bool plainFile = !dos::IsPipeOrDevice(fileName);
  if (!plainFile) dos::SetLastError(dos::kErrorInvalidData);
  dos::File file;
  if (!plainFile || !file.Open(fileName, dos::OpenMode::ReadText)) {
    Report(messages_->openForInput, fileName);
    return;
  }
  LoadFrom(file, fileName);
}

void TRecordFile::LoadContents(const char* fileName, std::string contents) {
  Forget(fileName);
  dos::File file;
  file.OpenContents(std::move(contents));
  LoadFrom(file, fileName);
}

void TRecordFile::LoadFrom(dos::File& file, const char* fileName) {
  if (file.Length() > kMostProfileBytes) {
    tooLarge_ = true;
    return;
  }
  // The lines are sorted once they are all read: a file in any order loads in n log n,
  // where inserting each line in its place would walk the list for every line.
  std::deque<std::string> records;
  bool complete = ReadRecords(file, fileName, records);
  std::sort(records.begin(), records.end(),
            [](const std::string& a, const std::string& b) { return CompareLines(a.c_str(), b.c_str()) < 0; });
  for (const std::string& record : records)
    if (!IsStorableValue(record)) linesAsRead_.insert(record);  // written back as it was read
  TakeOrderedLines(std::move(records));
  if (complete && !file.Close()) Report(messages_->closeAfterReading, fileName);
}

bool IsStorableValue(std::string_view text) {
  // The length 4 is given because the set itself holds a NUL: taken as a C string it would end
  // after the carriage return, and a NUL or Ctrl+Z would pass.
  return text.find_first_of(std::string_view("\n\r\0\x1A", 4)) == std::string_view::npos;
}

std::optional<std::string> TRecordFile::FirstUnstorableLine() {
  for (const char* line = First(); line; line = Next())
    if (!IsStorableValue(line) && !linesAsRead_.count(line)) return std::string(line);
  return std::nullopt;
}

bool TRecordFile::WriteLines(dos::File& file, const char* name) {
  for (const char* line = First(); line; line = Next()) {
    if (!file.WriteLine(line)) {
      Report(messages_->write, name);
      return false;
    }
  }
  // The lines are buffered: writing out the buffer is the last write.
  if (!file.Flush()) {
    Report(messages_->write, name);
    return false;
  }
  if (!file.Close()) {
    Report(messages_->closeAfterWriting, name);
    return false;
  }
  return true;
}

int TRecordFile::Save(const char* fileName) {
  // Saving under another name leaves FileName() as it is. With no name at all nothing is written
  // and the result is 0, as for success.
  const char* name = fileName ? fileName : FileName();
  if (!name) return 0;
  TFileReplacement replacement(name);
  dos::File file;
  if (!replacement.CanReplace() || !replacement.Create(file)) {
    Report(messages_->openForOutput, name);
    return 1;
  }
  // WriteLines has closed the file by the time Commit runs, and has already reported its own
  // failure.
  if (!WriteLines(file, name)) return 1;
  if (!replacement.Commit()) {
    Report(messages_->write, name);
    return 1;
  }
  return 0;
}

Reporter TRecordFile::SetReporter(Reporter reporter) {
  Reporter previous = std::move(reporter_);
  reporter_ = std::move(reporter);
  return previous;
}

void TRecordFile::SetFileName(const char* fileName) {
  if (fileName)
    fileName_ = fileName;
  else
    fileName_.reset();
}
