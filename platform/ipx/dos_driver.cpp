/*
 * Plays the DOS driver for one process: a driver object, loaded by a multiplex query that reaches
 * the tunnel server, serves the calls that follow. The query hands out CallEntryPoint, which picks
 * the function by BX and leaves its status in AL. Arriving packets reach posted listens only
 * inside ServiceEvents, so the program has to keep calling it.
 */
#include "platform/ipx/dos_driver.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/ipx/driver.h"
#include "platform/ipx/ipxpack.h"

namespace ipxdos {

namespace {

constexpr uint8_t kLongLived = 0xFF;
constexpr uint8_t kUnknownFunction = 0xFF;

std::unique_ptr<ipx::Driver>& LoadedDriver() {
  static std::unique_ptr<ipx::Driver> driver;
  return driver;
}

void ToStandardError(const std::string& line) {
  std::string text = std::string(program_invocation_short_name) + ": " + line + "\n";
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

ipx::Driver::Reporter& DriverReporter() {
  static ipx::Driver::Reporter reporter = ToStandardError;
  return reporter;
}

// Keeps AH: an AX of 0x7A00 with the value 0xFF becomes 0x7AFF.
void SetAl(Registers& registers, uint8_t value) {
  registers.ax = static_cast<uint16_t>((registers.ax & 0xFF00) | value);
}

void OpenSocket(ipx::Driver& driver, Registers& registers) {
  uint16_t socket = ipx::FromPacketOrder(registers.dx);
  bool longLived = (registers.ax & 0xFF) == kLongLived;
  uint8_t status = driver.OpenSocket(&socket, longLived);
  // A refused open leaves DX as the program set it.
  if (status == ipx::kSuccess) registers.dx = ipx::PacketOrder(socket);
  SetAl(registers, status);
}

// The event service routine gets the block that completed, as the driver hands it over.
void Listen(ipx::Driver& driver, Registers& registers) {
  // The callback keeps only this pointer, so the block has to outlive the listen.
  ECB* ecb = registers.esSi;
  SetAl(registers, ipx::ListenBlock(driver, *ecb, [ecb] {
          if (ecb->ESRAddress) ecb->ESRAddress(ecb);
        }));
}

void CallEntryPoint(Registers& registers) {
  auto& driver = LoadedDriver();
  if (!driver) return SetAl(registers, ipx::kNoDriver);
  // Only an open works without a block; every other number in BX, an unknown one too, gets
  // kMalformedPacket when ES:SI is null.
  bool needsBlock = registers.bx != kOpenSocket;
  if (needsBlock && !registers.esSi) return SetAl(registers, ipx::kMalformedPacket);
  switch (registers.bx) {
    case kOpenSocket: return OpenSocket(*driver, registers);
    case kSendPacket: return SetAl(registers, ipx::SendBlock(*driver, *registers.esSi));
    case kListenForPacket: return Listen(*driver, registers);
    case kCancelEvent: return SetAl(registers, driver->Cancel(registers.esSi));
    default: return SetAl(registers, kUnknownFunction);
  }
}

}  // namespace

void MultiplexInterrupt(Registers& registers) {
  if (registers.ax != kIpxMultiplexQuery) return;
  auto& driver = LoadedDriver();
  // A failed start leaves the driver null, so the next query tries again; AL then stays 0, as the
  // query value has it.
  if (!driver) {
    if (auto server = ipx::ConfiguredServer()) driver = ipx::Driver::Start(*server);
    if (driver) driver->SetReporter(DriverReporter());
  }
  if (!driver) return;
  SetAl(registers, kInstalled);
  registers.esDi = CallEntryPoint;
}

int ServiceEvents(int timeoutMs) {
  auto& driver = LoadedDriver();
  return driver ? driver->ServiceEvents(timeoutMs) : -1;
}

int EventDescriptor() {
  auto& driver = LoadedDriver();
  return driver ? driver->descriptor() : -1;
}

void SetReporter(std::function<void(const std::string& line)> reporter) {
  // Kept here as well, so that a driver loaded later starts with it.
  DriverReporter() = std::move(reporter);
  if (auto& driver = LoadedDriver()) driver->SetReporter(DriverReporter());
}

void RestartMachine() {
  LoadedDriver().reset();
  // Makes the program's calls return kNoDriver until IPXInitialize finds the driver again.
  IPXLocation = nullptr;
}

}  // namespace ipxdos
