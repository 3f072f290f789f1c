// The verbs of vigprof. Each takes the arguments after its name and returns the exit
// status: 0 on success, 2 on a usage error or an unreadable file.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

int RunRecords(const Arguments& args);
int RunShow(const Arguments& args);
int RunCheck(const Arguments& args);
int RunWrite(const Arguments& args);
int RunSeal(const Arguments& args);
int RunPasswd(const Arguments& args);
int RunChallenge(const Arguments& args);

// Prints "vigprof: MESSAGE" and the usage hint to standard error; returns kExitUsage.
int UsageError(const std::string& message);
