#include "platform/win/window_service.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_settings.h"
#include "platform/gui/charset.h"
#include "platform/gui/engine.h"
#include "platform/gui/local_service.h"
#include "platform/win/handles.h"

namespace win {
namespace {

constexpr char kServicePrefix[] = "windows-";
std::unique_ptr<gui::LocalService> service;

// A directory that only this user can reach: made if missing, refused when it is a link,
// someone else's, or open to others.
bool IsPrivateDirectory(const std::string& path) {
  ::mkdir(path.c_str(), 0700);
  struct stat info {};
  // The result of mkdir is not needed, since an existing directory is fine and any other failure
  // shows up here. lstat does not follow links, so a link is seen as one and refused. Of the mode
  // bits, 0700 & 077 is 0 and passes, while 0750 & 077 is 050 and fails.
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::string Title(const WindowEntry& entry) {
  return entry.widget ? gui::FromUnicode(entry.widget->windowTitle()) : std::string();
}

bool Matches(const WindowEntry& entry, const std::string& className, const std::string& title) {
  return (className.empty() || entry.className == className) && (title.empty() || Title(entry) == title);
}

// The display the engine runs on, as one name for every way of writing it: an X display
// without its screen number (":0", ":0.0" and "unix:0" are one display), a Wayland
// compositor's socket, or the Qt platform's name for any other.
std::string DisplayName() {
  std::string platform = gui::PlatformName();
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  if (platform == "xcb") {
    std::string display = variable("DISPLAY");
    std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return "x11 " + display;
    std::string host = display.substr(0, colon), number = display.substr(colon + 1);
    if (host == "unix") host.clear();
    return "x11 " + host + ":" + number.substr(0, number.find('.'));
  }
  if (platform.rfind("wayland", 0) == 0) {
    std::string socket = variable("WAYLAND_DISPLAY");
    return "wayland " + (socket.empty() ? std::string("wayland-0") : socket);
  }
  return platform;
}

// A file name of its own for each display and build of the kit.
std::string SessionName() {
  std::string key = DisplayName() + "\n" + vigilor::build::kKitIdentity;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "session-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

HWND FindLocalWindow(const std::string& className, const std::string& title) {
  for (HWND window : TopLevelWindows()) {
    WindowEntry* entry = Lookup(window);
    if (entry && entry->widget->isVisible() && Matches(*entry, className, title)) return window;
  }
  return nullptr;
}

namespace {

// Requests: "FIND class<TAB>title", "SHOW number command", "ACTIVATE number".
std::string Serve(const std::string& request) {
  std::istringstream in(request);
  std::string verb;
  in >> verb;
  if (verb == "FIND") {
    // The rest is cut from the raw request because reading with >> would split a title at its
    // spaces. The min keeps a bare "FIND" from throwing: its size is 4, so substr starts at 4
    // instead of 5 and gives an empty string.
    std::string rest = request.substr(std::min(request.size(), verb.size() + 1));
    std::size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "NONE";
    HWND found = FindLocalWindow(rest.substr(0, tab), rest.substr(tab + 1));
    return found ? "FOUND " + std::to_string(HandleNumber(found)) : "NONE";
  }
  long number = 0;
  if (!(in >> number)) return "NONE";
  HWND window = HandleFromNumber(number);
  WindowEntry* entry = Lookup(window);
  // The window may have gone since the asker learned its number. Remote entries are refused too,
  // so a request is never passed on to a third process.
  if (!entry || entry->IsRemote() || entry->IsControl()) return "NONE";
  if (verb == "SHOW") {
    int command = 0;
    if (!(in >> command)) return "NONE";
    ShowWindow(window, command);
    return "OK";
  }
  if (verb == "ACTIVATE") {
    SetActiveWindow(window);
    return "OK";
  }
  return "NONE";
}

std::string ServicePath(pid_t pid) { return UserDirectory() + "/" + kServicePrefix + std::to_string(pid); }

// The process numbers of the other window services in the directory; services of
// processes that are gone are cleared away.
std::vector<std::string> OtherServices() {
  std::vector<std::string> paths;
  std::string directory = UserDirectory();
  if (directory.empty()) return paths;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return paths;
  while (dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name.rfind(kServicePrefix, 0) != 0) continue;
    char* end = nullptr;
    // sizeof counts the closing zero, so 9 - 1 = 8 characters are skipped and "windows-1234" gives
    // 1234. Anything left after the digits rules the name out.
    long pid = std::strtol(name.c_str() + sizeof kServicePrefix - 1, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == ::getpid()) continue;
    std::string path = directory + "/" + name;
    // Signal 0 only tests whether the process exists. ESRCH alone means it is gone; after any
    // other error the socket is kept.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      ::unlink(path.c_str());
      continue;
    }
    paths.push_back(path);
  }
  ::closedir(dir);
  return paths;
}

// A failed connection and the answer "NONE" both come back as false.
bool Ask(const WindowEntry& entry, const std::string& request) {
  std::string reply;
  return gui::AskLocalService(entry.remoteEndpoint, request, reply) && reply == "OK";
}

}  // namespace

std::string UserDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = runtime && *runtime ? std::string(runtime) + "/vigilor-windows"
                                         : "/tmp/vigilor-windows-" + std::to_string(::getuid());
  if (!IsPrivateDirectory(path)) return std::string();
  path += "/" + SessionName();
  return IsPrivateDirectory(path) ? path : std::string();
}

void StartWindowService() {
  // A second call does nothing while the service runs. If listening fails the pointer is cleared,
  // so a later call can try again.
  if (service || UserDirectory().empty()) return;
  service = std::make_unique<gui::LocalService>();
  if (!service->Listen(ServicePath(::getpid()), Serve)) service.reset();
}

void StopWindowService() { service.reset(); }

HWND FindRemoteWindow(const std::string& className, const std::string& title) {
  // Serve splits at the first tab, so a tab in the class name would move part of it into the
  // title. A tab in the title does no harm.
  if (className.find_first_of("\t\n") != std::string::npos || title.find('\n') != std::string::npos) {
    return nullptr;
  }
  for (const std::string& path : OtherServices()) {
    std::string reply;
    if (!gui::AskLocalService(path, "FIND " + className + "\t" + title, reply)) continue;
    if (reply.rfind("FOUND ", 0) != 0) continue;
    WindowEntry entry;
    entry.remoteEndpoint = path;
    // "FOUND " is 6 characters long, so "FOUND 42" gives 42. That number has a meaning only in the
    // process that sent it.
    entry.remoteId = std::strtol(reply.c_str() + 6, nullptr, 10);
    entry.className = className;
    return NewHandle(entry);
  }
  return nullptr;
}

bool RemoteShowWindow(HWND window, int command) {
  WindowEntry* entry = Lookup(window);
  return entry && entry->IsRemote() &&
         Ask(*entry, "SHOW " + std::to_string(entry->remoteId) + " " + std::to_string(command));
}

bool RemoteActivate(HWND window) {
  WindowEntry* entry = Lookup(window);
  return entry && entry->IsRemote() && Ask(*entry, "ACTIVATE " + std::to_string(entry->remoteId));
}

}  // namespace win
