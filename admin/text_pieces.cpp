/*
 * Takes bytes from a 512-byte buffer, refilled when used up, and joins them into pieces until end
 * of file, a failed read or Ctrl+Z ends the reading for good.
 */
#include "admin/text_pieces.h"

namespace {
constexpr int kEnd = -1;
constexpr char kCtrlZ = 0x1A;
}  // namespace

int TTextPieces::NextByte() {
  if (ended_) return kEnd;
  if (pos_ == filled_) {
    filled_ = file_.Read(buffer_, sizeof buffer_);
    pos_ = 0;
    if (filled_ <= 0) {
      ended_ = true;
      return kEnd;
    }
  }
  char c = buffer_[pos_++];
  if (c == kCtrlZ) {
    ended_ = true;
    return kEnd;
  }
  // Unsigned, so that byte 0xFF gives 255 and is not taken for kEnd.
  return static_cast<unsigned char>(c);
}

bool TTextPieces::Next(std::string& piece) {
  piece.clear();
  while (piece.size() < kReadSize) {
    int c = NextByte();
    if (c == kEnd) break;
    // A CR stored as character 255 fills the piece, so its LF comes alone as the next one.
    if (c == '\n' && !piece.empty() && piece.back() == '\r') piece.pop_back();
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !piece.empty();
}
