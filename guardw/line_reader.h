// Reads a text file the way GUARDW's 256-character buffers take it: at most 255
// characters a read, a longer line continuing in the next read.
#pragma once

#include <string>

#include "platform/dos/file.h"

class TLineReader {
 public:
  explicit TLineReader(dos::File& file) : file_(file) {}

  // The next piece as read, without its line end; false at the end of the file.
  bool Next(std::string& text);

  static constexpr std::size_t kReadSize = 255;

 private:
  dos::File& file_;
  std::string rest_;       // what is left of the current line, its line end included
  bool haveRest_ = false;
};
