// Reads a text file the way ADMIN's 256-character buffers take it: at most 255 characters
// a read, the line end (CR LF as one) included when it fits, a longer line continuing in
// the next read; Ctrl+Z ends the file, as in text mode.
#pragma once

#include <string>

#include "platform/dos/file.h"

class TTextPieces {
 public:
  explicit TTextPieces(dos::File& file) : file_(file) {}

  // The next piece as read, its line end kept; false at the end of the file.
  bool Next(std::string& piece);

  static constexpr std::size_t kReadSize = 255;

 private:
  int NextByte();

  dos::File& file_;
  char buffer_[512];
  long filled_ = 0, pos_ = 0;
  bool ended_ = false;
};
