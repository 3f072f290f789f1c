/*
 * Makes tokens by hashing an address and a time slice under a key, and recognises them by
 * computing them again instead of storing them. For and Phase pack their input into byte messages
 * for KeyedHash, which runs SipState over them. Check calls For again. All share the key fixed at
 * construction, so a new key makes earlier tokens worthless.
 */
#include "tools/ipxrelay/cookie.h"

#include <sys/random.h>

#include <bit>
#include <cstring>
#include <random>

namespace ipxrelay {

namespace {

// The highest byte goes in first, so the result is the same on any host byte order.
uint64_t ReadLittle64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The steps of a round depend on each other's results; their order is part of the hash.
struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
    v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
  }
  void Absorb(uint64_t word) {
    v3 ^= word;
    Round();
    Round();
    v0 ^= word;
  }
};

}  // namespace

uint64_t KeyedHash(const std::array<uint64_t, 2>& key, const uint8_t* bytes, size_t size) {
  SipState s{key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull, key[0] ^ 0x6c7967656e657261ull,
             key[1] ^ 0x7465646279746573ull};
  // For 14 bytes, whole is 8 and the last block holds the other 6. At most 7 bytes remain, so
  // last[7] is free for the length.
  size_t whole = size - size % 8;
  for (size_t i = 0; i < whole; i += 8) s.Absorb(ReadLittle64(bytes + i));
  uint8_t last[8] = {};
  std::memcpy(last, bytes + whole, size - whole);
  last[7] = static_cast<uint8_t>(size);
  s.Absorb(ReadLittle64(last));
  s.v2 ^= 0xFF;
  for (int i = 0; i < 4; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

Cookies::Cookies() {
  // A failed or short read falls back to random_device, two 32-bit draws a word.
  if (::getrandom(key_.data(), sizeof key_, 0) != static_cast<ssize_t>(sizeof key_)) {
    std::random_device device;
    for (auto& word : key_) word = (uint64_t{device()} << 32) ^ device();
  }
}

ipx::Node Cookies::For(const sockaddr_in& address, uint64_t slice) const {
  uint8_t message[14];
  std::memcpy(message, &address.sin_addr.s_addr, 4);
  std::memcpy(message + 4, &address.sin_port, 2);
  for (int i = 0; i < 8; ++i) message[6 + i] = static_cast<uint8_t>(slice >> (8 * i));
  uint64_t hash = KeyedHash(key_, message, sizeof message);
  ipx::Node token;
  for (auto& byte : token) {
    byte = static_cast<uint8_t>(hash);
    hash >>= 8;
  }
  token[0] &= 0x7F;  // its answer is never taken for a broadcast
  return token;
}

uint64_t Cookies::Phase(const sockaddr_in& address, uint64_t range) const {
  uint8_t message[7] = {'P'};  // never the length of a token's message
  std::memcpy(message + 1, &address.sin_addr.s_addr, 4);
  std::memcpy(message + 5, &address.sin_port, 2);
  return KeyedHash(key_, message, sizeof message) % range;
}

Cookies::Age Cookies::Check(const ipx::Node& token, const sockaddr_in& address, uint64_t slice) const {
  if (token == For(address, slice)) return Age::kCurrent;
  // Without the guard, slice 0 would wrap round to the largest number.
  if (slice > 0 && token == For(address, slice - 1)) return Age::kPrevious;
  return Age::kNone;
}

}  // namespace ipxrelay
