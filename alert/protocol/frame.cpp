/*
 * Builds and reads alert frames in the caller's fixed buffer, keeping no state between calls. The
 * decimal length field steers the rest: it must be written before WriteChecksum, which reads it
 * back through DataLength to find where the data ends. Reading and writing both clamp the length,
 * so every offset derived from it stays inside the buffer.
 */
#include "alert/protocol/frame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace alert {

namespace {

bool IsCSpace(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }
bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

int ReadDecimal(std::span<const uint8_t> bytes) {
  size_t at = 0;
  while (at < bytes.size() && IsCSpace(bytes[at])) ++at;
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
  // Capping after each digit keeps the multiplication within long long however many digits follow;
  // a hugely negative number therefore ends at -INT_MAX.
  long long value = 0;
  for (; at < bytes.size() && IsDigit(bytes[at]); ++at)
    value = std::min<long long>(value * 10 + (bytes[at] - '0'), INT_MAX);
  return static_cast<int>(negative ? -value : value);
}

int DataLength(const FrameBuffer& frame) {
  int n = ReadDecimal(std::span<const uint8_t>(frame).subspan(kDataLengthAt));
  return std::clamp(n, 0, kMaxDataLength);
}

void WriteDataLength(FrameBuffer& frame, int n) {
  char digits[kDataLengthWidth + 1];
  int written = std::snprintf(digits, sizeof digits, "%d", std::clamp(n, 0, kMaxDataLength));
  std::memcpy(frame + kDataLengthAt, digits, static_cast<size_t>(written));
  if (written < static_cast<int>(kDataLengthWidth)) frame[kDataLengthAt + static_cast<size_t>(written)] = 0;
}

// Each step replaces the checksum, so it ends as the exclusive-or of the last pair only.
void WriteChecksum(FrameBuffer& frame, int16_t* counter) {
  uint8_t checksum = 0;
  int dataLength = DataLength(frame);
  // With one data byte the checksum goes to 9 and this marker to 10; with the full 536 the marker
  // takes 545, the buffer's last byte.
  frame[9 + dataLength] = kEndMarker;
  auto crcLength = static_cast<int16_t>(dataLength + 8);
  for (*counter = 0; *counter < static_cast<int16_t>(crcLength - 1); ++*counter)
    checksum = frame[*counter] ^ frame[*counter + 1];
  frame[crcLength] = checksum;
}

std::string DataOf(const FrameBuffer& frame) {
  return std::string(reinterpret_cast<const char*>(frame + kDataAt), static_cast<size_t>(DataLength(frame)));
}

void WriteAlertFrame(FrameBuffer& frame, std::string_view text) {
  std::memset(frame, 0, kBufferSize);
  frame[0] = kStartMarker;
  frame[kGeneralCodeAt] = kAlert;
  size_t n = std::min<size_t>(text.size(), kMaxDataLength);
  WriteDataLength(frame, static_cast<int>(n));
  std::memcpy(frame + kDataAt, text.data(), n);
  int16_t counter = 0;
  WriteChecksum(frame, &counter);
}

}  // namespace alert
