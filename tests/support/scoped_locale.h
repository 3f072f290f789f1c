// LC_ALL set for the time of a test, and put back as it was afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace test {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* locale) {
    if (const char* before = std::getenv("LC_ALL")) before_ = before;
    ::setenv("LC_ALL", locale, 1);
  }
  ~ScopedLocale() {
    if (before_) ::setenv("LC_ALL", before_->c_str(), 1);
    else ::unsetenv("LC_ALL");
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace test
