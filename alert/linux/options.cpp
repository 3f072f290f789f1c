/*
 * Turns the command line into an Options, going through the arguments from left to right and
 * stopping with a message at the first one it cannot accept. ParseOptions recognises the option,
 * OptionValue fetches its value from the same argument or the next, and ParseSocket or
 * ParseLogForm converts it. Options is filled as parsing goes, so after a failure it still holds
 * what came before the bad argument.
 */
#include "alert/linux/options.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "alert/protocol/frame.h"

namespace vignetcl {

const char kUsage[] = "usage: vignetcl [--socket 0x8717|0x8716]... [--log auto|journal|prefixed|plain]\n"
                      "       vignetcl --help | --version\n";

const char kHelp[] =
    "usage: vignetcl [--socket 0x8717|0x8716]... [--log auto|journal|prefixed|plain]\n"
    "       vignetcl --help | --version\n"
    "\n"
    "Receives the alerts of the Vigilor alert server over the IPX tunnel named by\n"
    "IPX_SERVER, answers each one as the DOS client does, shows it as a desktop\n"
    "notification and writes it to the journal (or to standard error).\n"
    "\n"
    "  --socket S  the socket to listen on: 0x8717, the DOS client's (the default),\n"
    "              or 0x8716, the Windows client's; given twice, both\n"
    "  --log FORM  auto: the journal when started by the service manager, else\n"
    "              plain lines on standard error; journal, prefixed (<2>vignetcl: ...),\n"
    "              or plain\n";

namespace {

// Matches exact spellings only, so "0X8717" or the decimal 34583 is refused; socket is written
// only on a match.
bool ParseSocket(std::string_view text, uint16_t* socket) {
  if (text == "0x8717" || text == "8717") *socket = alert::kDosClientSocket;
  else if (text == "0x8716" || text == "8716") *socket = alert::kWindowsClientSocket;
  else return false;
  return true;
}

bool ParseLogForm(std::string_view text, LogForm* form) {
  static constexpr std::pair<std::string_view, LogForm> kForms[] = {
      {"auto", LogForm::kAuto}, {"journal", LogForm::kJournal}, {"prefixed", LogForm::kPrefixed}, {"plain", LogForm::kPlain}};
  // The comma expression stores the form and then returns true; without a match, form keeps its
  // earlier value.
  for (const auto& [name, value] : kForms)
    if (text == name) return *form = value, true;
  return false;
}

// "--name value" or "--name=value".
bool OptionValue(int argc, const char* const* argv, int* at, std::string_view name, std::string* value) {
  std::string_view arg = argv[*at];
  if (arg == name) {
    // A name that ends the command line has no value. Otherwise the caller's index moves onto the
    // value, so that its loop does not read it as an option: "--log plain" at 1 leaves the index
    // at 2, and the loop goes on at 3.
    if (*at + 1 >= argc) return false;
    *value = argv[++*at];
    return true;
  }
  // The length test comes first to keep the index of '=' in range. "--log=" passes with an empty
  // value, which the converters refuse.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    *value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  for (int at = 1; at < argc; ++at) {
    std::string_view arg = argv[at];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help still fails the whole line.
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--socket" || arg.starts_with("--socket=")) {
      uint16_t socket = 0;
      if (!OptionValue(argc, argv, &at, "--socket", &value) || !ParseSocket(value, &socket)) {
        *error = "--socket takes 0x8717 or 0x8716";
        return false;
      }
      // A socket named again, even in its other spelling, is kept once, at its first place.
      if (std::find(options->sockets.begin(), options->sockets.end(), socket) == options->sockets.end())
        options->sockets.push_back(socket);
    } else if (arg == "--log" || arg.starts_with("--log=")) {
      if (!OptionValue(argc, argv, &at, "--log", &value) || !ParseLogForm(value, &options->log)) {
        *error = "--log takes auto, journal, prefixed or plain";
        return false;
      }
    } else {
      *error = "unknown argument: " + std::string(arg);
      return false;
    }
  }
  // Added only after the loop, so that "--socket 0x8716" alone does not bring in the default too.
  if (options->sockets.empty()) options->sockets.push_back(alert::kDosClientSocket);
  return true;
}

}  // namespace vignetcl
