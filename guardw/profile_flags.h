// The flag operations that GUARDW's windows share: a profile flag read from and written
// to the profile store by GUARDW's rules.
#pragma once

class TProfileFlags {
 public:
  virtual ~TProfileFlags() = default;
  // 0 or 1 as stored; 2 for a missing key or any other value.
  virtual int ReadFlag(const char* key);
  // The value in decimal, replacing what the key had.
  virtual void WriteFlag(const char* key, int value);
};
