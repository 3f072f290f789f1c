// The local date and time, written with the country's separators.
#pragma once

#include <ctime>
#include <string>

namespace dos {

struct CountrySeparators {
  char date = '/';
  char time = ':';
};

// The separators of the user's country (the locale's date and time formats).
CountrySeparators CurrentCountrySeparators();

// "YYYY<d>MM<d>DD  HH<t>MM<t>SS", every field zero-padded.
std::string FormatDateTime(const std::tm& when, CountrySeparators separators);

// The same for now, in local time, with the country's separators.
std::string LocalDateTime();

}  // namespace dos
