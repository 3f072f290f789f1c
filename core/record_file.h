// Lines bound to a text file: Load and Save, with failures passed as one formatted
// message to the reporter that the front end gives.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "platform/dos/file.h"

// Whether a record's text can be kept by a profile file: read back, a line feed or a
// carriage return would end its line and start a record of its own, a NUL would cut it and
// a Ctrl+Z would end the file.
bool IsStorableValue(std::string_view text);

// Receives one formatted failure text; the front end shows it.
using Reporter = std::function<int(const char* message)>;

// The six failure formats; in each the first %s is the file name, the second the
// system's error text. Each administrator words them its own way.
struct RecordFileMessages {
  const char* openForInput;
  const char* read;
  const char* closeAfterReading;
  const char* openForOutput;
  const char* write;
  const char* closeAfterWriting;
};

extern const RecordFileMessages kGuardWStoreMessages;
extern const RecordFileMessages kGuardDStoreMessages;

// The largest file a store loads: as many records as a list holds, each of the 511
// characters a line was read in at most. A larger file is refused by its size before it is
// read, so no file keeps an administrator busy.
inline constexpr long long kMostProfileBytes = static_cast<long long>(TLineList::kMaxLines) * 512;

class TRecordFile : public TLineList {
 public:
  TRecordFile(Reporter reporter, const RecordFileMessages& messages)
      : TLineList(true, true), reporter_(std::move(reporter)), messages_(&messages) {}

  // Formats a failed file operation on fileName with the system's current error text
  // and passes it to the reporter; returns the reporter's result, or 0.
  virtual int Report(const char* format, const char* fileName);
  // Reads the file's records, in order and without duplicates whatever the order of its
  // lines. A file of more distinct records than a list holds, or larger than
  // kMostProfileBytes, is refused whole (TooLarge): reading stops at once and the store
  // stays empty.
  virtual void Load(const char* fileName);
  // The same from the file's contents as they were read, bound to its name.
  void LoadContents(const char* fileName, std::string contents);
  // Whether the last Load refused its file as too large for a profile.
  bool TooLarge() const { return tooLarge_; }
  // Writes the store to a new version of the file, which takes the file's place only when
  // it is complete: a failure leaves the file as it was.
  virtual int Save(const char* fileName = nullptr);
  // Writes every line to an open file and closes it, reporting a failure under name;
  // false when one was reported.
  bool WriteLines(dos::File& file, const char* name);
  // The first line that the file cannot keep (IsStorableValue) and that was not read from
  // it as it stands, or none: a line written back exactly as it was read reads back the
  // same, whatever it holds.
  std::optional<std::string> FirstUnstorableLine();
  virtual Reporter SetReporter(Reporter reporter);
  virtual void SetFileName(const char* fileName);

  // The name last given to Load or SetFileName, or nullptr.
  const char* FileName() const { return fileName_ ? fileName_->c_str() : nullptr; }
  const RecordFileMessages& Messages() const { return *messages_; }

 protected:
  // The line as the store keeps it, or false when the store takes no such line (Add's rule
  // for each line read).
  virtual bool AsStored(std::string& line) const;

 private:
  bool ReadRecords(dos::File& file, const char* fileName, std::deque<std::string>& records);
  void LoadFrom(dos::File& file, const char* fileName);
  void Forget(const char* fileName);

  bool tooLarge_ = false;
  Reporter reporter_;
  const RecordFileMessages* messages_;
  std::optional<std::string> fileName_;
  std::set<std::string> linesAsRead_;  // the lines of the last Load that the check lets pass
};
