// A service unit read as systemd reads what starts the service: Environment= and ExecStart=
// of the [Service] section, the unit's and then each drop-in's, and the command line that
// ExecStart= makes with the environment.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// Words at blanks outside double or single quotes, the quotes taken away: how systemd
// splits an Environment= line into assignments and an ExecStart= line into words.
inline std::vector<std::string> SplitUnitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

struct ServiceStart {
  std::vector<std::string> environment;  // NAME=VALUE, as the service gets them
  std::vector<std::string> command;      // the program and its arguments
};

// A later assignment of a name replaces an earlier one; an empty ExecStart= clears the
// commands before it. "$NAME" as a word becomes the words of its value, "${NAME}" its
// value as one word.
inline ServiceStart ReadService(const std::vector<std::string>& files) {
  std::map<std::string, std::string> environment;
  std::string execStart;
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string line, section;
    while (std::getline(in, line)) {
      if (line.starts_with("[")) section = line;
      if (section != "[Service]") continue;
      if (line.starts_with("Environment=")) {
        for (const std::string& assignment : SplitUnitWords(line.substr(12)))
          environment[assignment.substr(0, assignment.find('='))] = assignment;
      } else if (line.starts_with("ExecStart=")) {
        execStart = line.substr(10);
      }
    }
  }
  ServiceStart start;
  for (const auto& [name, assignment] : environment) start.environment.push_back(assignment);
  auto value = [&](const std::string& name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second.substr(name.size() + 1);
  };
  for (const std::string& word : SplitUnitWords(execStart)) {
    if (word.starts_with("${") && word.ends_with("}")) {
      start.command.push_back(value(word.substr(2, word.size() - 3)));
    } else if (word.starts_with("$")) {
      std::istringstream parts(value(word.substr(1)));  // split at blanks, quotes and all
      for (std::string part; parts >> part;) start.command.push_back(part);
    } else {
      start.command.push_back(word);
    }
  }
  // The prefixes that change how the program is run ("-" ignores its exit status, and so on).
  if (!start.command.empty()) start.command[0].erase(0, start.command[0].find_first_not_of("-:+!"));
  return start;
}

}  // namespace test
