#include "core/profile_store.h"

#include <cstring>

TProfileStore::TProfileStore(const char* fileName, Reporter reporter,
                             const RecordFileMessages& messages)
    : TRecordFile(std::move(reporter), messages) {
  if (fileName) Load(fileName);
}

bool TProfileStore::AsStored(std::string& line) const {
  std::size_t stop = line.find('.');
  if (stop == std::string::npos) return false;
  for (std::size_t i = 0; i < stop; ++i) {
    char& c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return true;
}

int TProfileStore::Add(const char* line) {
  std::string record(line);
  if (!AsStored(record)) return -1;
  return InsertSorted(record.c_str());
}

std::string TProfileStore::KeyPrefix(const char* key) const { return std::string(key) + "."; }

std::string TProfileStore::MakeRecord(const char* key, const char* value) const {
  return KeyPrefix(key) + (value ? value : "");
}

// The full stop in the prefix keeps longer keys out: "AD_PASSWORD." does not match a line starting
// "AD_PASSWORD_STRING.".
const char* TProfileStore::FindValue(const char* key) {
  std::string prefix = KeyPrefix(key);
  for (const char* line = First(); line; line = Next()) {
    // A line shorter than the prefix cannot match, and comparing it would read past its end.
    if (std::strlen(line) < prefix.size()) continue;
    int c = std::memcmp(prefix.data(), line, prefix.size());
    if (c == 0) return line + prefix.size();
    if (c < 0) return nullptr;  // every later line sorts after the prefix too
  }
  return nullptr;
}

// The current line moves on even when the next one has another key and nullptr is returned.
const char* TProfileStore::NextValueOfKey() {
  std::string key;
  const char* current = Current();
  if (!current || !KeyOf(current, key)) return nullptr;
  const char* next = Next();
  if (!next) return nullptr;
  std::string prefix = KeyPrefix(key.c_str());
  if (std::strncmp(next, prefix.c_str(), prefix.size()) != 0) return nullptr;
  return next + prefix.size();
}

int TProfileStore::FindRecord(const char* key, const char* value) {
  return Find(MakeRecord(key, value).c_str());
}

bool TProfileStore::KeyOf(const char* line, std::string& key) const {
  const char* stop = std::strchr(line, '.');
  if (!stop) return false;
  key.assign(line, stop);
  return true;
}

// The key is stored as given, without the upper-casing that Add does.
int TProfileStore::AddRecord(const char* key, const char* value) {
  return InsertSorted(MakeRecord(key, value).c_str());
}

int TProfileStore::RemoveRecord(const char* key) {
  if (key && !FindValue(key)) return -1;
  return RemoveCurrent();
}

int TProfileStore::SetCurrentValue(const char* value) {
  std::string key;
  const char* current = Current();
  if (!current || !KeyOf(current, key)) return -1;
  // The value may point into the line that is about to go.
  std::string record = MakeRecord(key.c_str(), value);
  RemoveCurrent();
  return InsertSorted(record.c_str());
}

// Only the first record with the key is replaced; further ones stay.
int TProfileStore::SetValue(const char* key, const char* value) {
  if (FindValue(key)) return SetCurrentValue(value);
  return AddRecord(key, value);
}
