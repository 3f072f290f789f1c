// The terminal's input as key and mouse events: any bytes, in any chunks, decode
// without fault, and a decoder told the input is over is left empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/tv/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::TKeyDecoder decoder;
  std::size_t at = 0;
  while (at < size) {
    // The first byte of each round says how many bytes the terminal sent at once.
    std::size_t chunk = 1 + data[at] % 16;
    ++at;
    chunk = chunk < size - at ? chunk : size - at;
    decoder.feed(reinterpret_cast<const char*>(data + at), chunk);
    at += chunk;
    tv::KeyReport report;
    while (decoder.next(report, false)) {
      if (report.event.what & tv::evMouse && (report.event.mouse.where.x < 0 || report.event.mouse.where.y < 0)) {
        std::abort();
      }
    }
  }
  tv::KeyReport report;
  while (decoder.next(report, true)) {
  }
  if (!decoder.empty()) std::abort();
  return 0;
}
