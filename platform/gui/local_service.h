// A small request and answer service between processes of one user, over a local
// socket: one line asked, one line answered.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace gui {

class LocalService {
 public:
  using Handler = std::function<std::string(const std::string& request)>;

  LocalService();
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // Serves requests at the socket path while the loop runs; false when it cannot.
  bool Listen(const std::string& path, Handler handler);
  void Close();

 private:
  std::unique_ptr<QLocalServer> server_;
  Handler handler_;
};

// Asks one line and waits for the answer; false when no service answers in time.
bool AskLocalService(const std::string& path, const std::string& request, std::string& reply,
                     int timeoutMilliseconds = 1000);

// Requests and answers longer than this are refused.
inline constexpr std::size_t kLocalLineLimit = 1024;

}  // namespace gui
