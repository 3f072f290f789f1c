// For the network tests: vignet-send's answer lines, and the DOS client itself with a test
// station on the Windows interface, alerted through a tunnel server.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ipx/tunnel.h"
#include "tests/alert/dos_client_station.h"
#include "tests/alert/stations.h"
#include "tests/alert/tunnel_servers.h"
#include "tests/ipx/loopback_relay.h"

namespace test {

// An answer line of vignet-send: NODE SOCKET result=R.
struct Answer {
  std::string node, socket, result;
};

inline std::optional<Answer> ParseAnswer(const std::string& line) {
  std::istringstream words(line);
  Answer answer;
  std::string extra;
  if (!(words >> answer.node >> answer.socket >> answer.result) || (words >> extra)) return std::nullopt;
  if (!ipx::ParseNode(answer.node) || answer.node.find_first_of("abcdef") != std::string::npos) return std::nullopt;
  if (!answer.result.starts_with("result=")) return std::nullopt;
  answer.result.erase(0, 7);
  return answer;
}

// A test station on each interface, registered on one server.
struct BothStations {
  explicit BothStations(const std::string& server) : setting(server) {}
  void Start() {
    ASSERT_EQ(dos.Start(), 0);
    ASSERT_EQ(windows.Start(), 0);
  }
  ServerSetting setting;
  DosClientStation dos;
  WindowsStation windows;
};

// Both stations on the server: each found by a broadcast, then reached alone.
inline void AlertBothStations(const std::string& server) {
  BothStations stations(server);
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  auto& [setting, dos, windows] = stations;

  std::string nodes[2];
  const char* sockets[2] = {"0x8717", "0x8716"};
  for (int i = 0; i < 2; ++i) {
    Lines lines;
    EXPECT_EQ(Send(server, {"--socket", sockets[i], "--to", "all", "--wait", "1", "Virus in café"}, &lines), 0);
    ASSERT_EQ(lines.size(), 1u) << sockets[i];
    auto answer = ParseAnswer(lines[0]);
    ASSERT_TRUE(answer) << lines[0];
    EXPECT_EQ(answer->socket, sockets[i]);
    EXPECT_EQ(answer->result, "1");
    nodes[i] = answer->node;
  }
  EXPECT_NE(nodes[0], nodes[1]);

  for (int i = 0; i < 2; ++i) {
    Lines lines;
    EXPECT_EQ(Send(server, {"--socket", sockets[i], "--to", nodes[i], "--bytes", "To you alone, café"}, &lines), 0);
    EXPECT_EQ(lines, Lines{nodes[i] + " " + sockets[i] + " result=1"});
  }
  Lines none;
  EXPECT_EQ(Send(server, {"--socket", "0x8716", "--to", nodes[0], "--wait", "0.5", "wrong socket"}, &none), 1);
  EXPECT_TRUE(none.empty());

  // The text goes out in the clients' code page 437, or as given with --bytes.
  const Lines sent = {"Virus in caf\x82", "To you alone, caf\xC3\xA9"};
  EXPECT_EQ(dos.texts.All(), sent);
  EXPECT_EQ(windows.texts.All(), sent);
}

}  // namespace test
