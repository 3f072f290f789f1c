// The verbs of vigprof. Each takes the arguments after its name and returns the exit
// status: 0 on success, 2 on a usage error or an unreadable file.
#pragma once

#include <string>
#include <vector>

#include "core/administrator.h"
#include "core/record_file.h"

using Arguments = std::vector<std::string>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

int RunRecords(const Arguments& args);
int RunShow(const Arguments& args);
int RunCheck(const Arguments& args);
int RunReport(const Arguments& args);
int RunWrite(const Arguments& args);
int RunSeal(const Arguments& args);
int RunPasswd(const Arguments& args);
int RunChallenge(const Arguments& args);

// The administrator named by guardw, guardd or admin; false for any other name.
bool ParseAdministrator(const std::string& name, Administrator& administrator);
// The wording of the profile store's failures in that administrator.
const RecordFileMessages& StoreMessagesOf(Administrator administrator);

// Prints "vigprof: MESSAGE" and the usage hint to standard error; returns kExitUsage.
int UsageError(const std::string& message);
