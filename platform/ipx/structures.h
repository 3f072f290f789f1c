// The IPX structures a program hands to the driver, in the layout the programs declare:
// address fields in packet order (high byte first), the rest in the machine's order.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

namespace ipx {

inline constexpr int kHeaderSize = 30;
inline constexpr int kMaxPacketSize = 576;
inline constexpr int kNodeSize = 6;

struct IPXAddress {
  uint8_t network[4];
  uint8_t node[kNodeSize];
  uint8_t socket[2];
};
static_assert(sizeof(IPXAddress) == 12);

struct IPXHeader {
  uint16_t checkSum;
  uint16_t length;
  uint8_t transportControl;
  uint8_t packetType;
  IPXAddress destination;
  IPXAddress source;
};
static_assert(sizeof(IPXHeader) == kHeaderSize);

struct ECBFragment {
  void* address;
  uint16_t size;
};

// Non-zero while the driver owns a control block. The driver may clear it from its own
// thread while the program polls it, so reads and writes are ordered: everything the
// driver put into the fragments is visible once the flag reads zero.
class InUseFlag {
 public:
  InUseFlag() = default;
  InUseFlag(const InUseFlag&) = delete;
  InUseFlag& operator=(const InUseFlag&) = delete;
  operator uint8_t() const { return value_.load(std::memory_order_acquire); }
  InUseFlag& operator=(uint8_t value) {
    value_.store(value, std::memory_order_release);
    return *this;
  }

 private:
  std::atomic<uint8_t> value_{0};
};

// The event control block; the two interfaces declare different numbers of fragment slots.
template <int FragmentSlots>
struct BasicECB {
  static constexpr int kFragmentSlots = FragmentSlots;
  using ServiceRoutine = void (*)(BasicECB* completed);

  void* linkAddress;
  ServiceRoutine ESRAddress;
  InUseFlag inUseFlag;
  uint8_t completionCode;
  uint16_t socketNumber;  // packet order
  uint8_t IPXWorkspace[4];
  uint8_t driverWorkspace[12];
  uint8_t immediateAddress[kNodeSize];
  uint16_t fragmentCount;
  ECBFragment fragmentDescriptor[FragmentSlots];
};

// A 16-bit number stored so that its bytes in memory are in packet order.
constexpr uint16_t PacketOrder(uint16_t value) {
  return std::bit_cast<uint16_t>(
      std::array<uint8_t, 2>{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// The number that a packet-order 16-bit field holds.
constexpr uint16_t FromPacketOrder(uint16_t stored) {
  auto bytes = std::bit_cast<std::array<uint8_t, 2>>(stored);
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Completion codes of the driver.
inline constexpr uint8_t kSuccess = 0x00;
inline constexpr uint8_t kCannotCancel = 0xF9;
inline constexpr uint8_t kNoDriver = 0xF0;
inline constexpr uint8_t kCancelled = 0xFC;
inline constexpr uint8_t kPacketOverflow = 0xFD;   // a listen: the packet did not fit
inline constexpr uint8_t kMalformedPacket = 0xFD;  // a send: no whole packet to send
inline constexpr uint8_t kSocketTableFull = 0xFE;
inline constexpr uint8_t kSocketAlreadyOpen = 0xFF;
inline constexpr uint8_t kSocketNotOpen = 0xFF;
inline constexpr uint8_t kNetworkFailure = 0xFF;
inline constexpr uint8_t kNotInUse = 0xFF;

}  // namespace ipx
