/*
 * Hands out a file's lines piece by piece, keeping the unread rest of a line between calls.
 */
#include "guardw/line_reader.h"

bool TLineReader::Next(std::string& text) {
  if (!haveRest_) {
    std::string line;
    if (file_.ReadLine(line) != dos::ReadResult::Line) return false;
    rest_ = line + '\n';
    haveRest_ = true;
  }
  // The line end counts towards the 255: a line of 300 characters gives 255, then 45.
  std::string piece = rest_.substr(0, kReadSize);
  rest_.erase(0, piece.size());
  haveRest_ = !rest_.empty();
  if (!piece.empty() && piece.back() == '\n') piece.pop_back();
  text = piece;
  return true;
}
