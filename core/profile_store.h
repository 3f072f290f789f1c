// The profile store: the lines of a profile file read as records of a key, a full stop
// and a value, sorted and free of duplicates.
#pragma once

#include <string>

#include "core/record_file.h"

class TProfileStore : public TRecordFile {
 public:
  explicit TProfileStore(const char* fileName = nullptr, Reporter reporter = nullptr,
                         const RecordFileMessages& messages = kGuardWStoreMessages);

  // Refuses a line without a full stop; upper-cases the key and keeps the value's case.
  int Add(const char* line) override;

 protected:
  // A record line keeps its value; its key (before the first full stop) is upper-cased. A
  // line without a full stop is no record.
  bool AsStored(std::string& line) const override;

 public:

  virtual std::string KeyPrefix(const char* key) const;
  virtual std::string MakeRecord(const char* key, const char* value) const;
  // The value of the first record with this key (pointing into the stored line), or
  // nullptr; that record becomes current.
  virtual const char* FindValue(const char* key);
  virtual const char* NextValueOfKey();
  virtual int FindRecord(const char* key, const char* value);
  // The characters before the first full stop; false when the line has none.
  virtual bool KeyOf(const char* line, std::string& key) const;
  virtual int AddRecord(const char* key, const char* value);
  // Removes the first record with the key; with nullptr, the current line.
  virtual int RemoveRecord(const char* key);
  virtual int SetCurrentValue(const char* value);
  virtual int SetValue(const char* key, const char* value);
};
