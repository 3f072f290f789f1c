// A locale made for a test in its own directory (LOCPATH), since a machine may have none
// but C installed; and the environment that lets programs run in it. Needs localedef and
// the locale sources of the set-up script's `locales` package.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace test {

class MadeLocale {
 public:
  // e.g. ("de_DE", "ISO-8859-1") makes de_DE.ISO-8859-1.
  MadeLocale(const std::string& source, const std::string& charmap) : name_(source + "." + charmap) {
    std::string command = "localedef -i " + ShellQuote(source) + " -f " + ShellQuote(charmap) + " " +
                          ShellQuote(dir_.Path(name_)) + " >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0;
  }
  MadeLocale(const MadeLocale&) = delete;
  MadeLocale& operator=(const MadeLocale&) = delete;

  bool Made() const { return made_; }
  const std::string& Name() const { return name_; }
  const std::string& Directory() const { return dir_.path(); }
  // The start of a shell command that runs a program in the locale.
  std::string Env() const { return "env LOCPATH=" + ShellQuote(dir_.path()) + " LC_ALL=" + ShellQuote(name_) + " "; }

 private:
  TempDir dir_;
  std::string name_;
  bool made_ = false;
};

// LOCPATH and LC_ALL set to a made locale for the time of a test, for the programs the test
// starts, and put back afterwards.
class InMadeLocale {
 public:
  explicit InMadeLocale(const MadeLocale& locale) : locPath_(Get("LOCPATH")), all_(Get("LC_ALL")) {
    ::setenv("LOCPATH", locale.Directory().c_str(), 1);
    ::setenv("LC_ALL", locale.Name().c_str(), 1);
  }
  ~InMadeLocale() {
    Put("LOCPATH", locPath_);
    Put("LC_ALL", all_);
  }
  InMadeLocale(const InMadeLocale&) = delete;
  InMadeLocale& operator=(const InMadeLocale&) = delete;

 private:
  static std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  std::optional<std::string> locPath_, all_;
};

}  // namespace test
