// Text typed to vigprof (passwords, challenge inputs, the command) as the profiles keep it:
// read in the locale's encoding and turned into code page 437, or refused.
#pragma once

#include <string>

// The typed text in code page 437; false, with the reason in `error`, for bytes that are
// no text of the locale's encoding, a character that code page 437 lacks (it would be kept
// as "?", which is another text) or a control character, which no administrator's field
// takes. `what` names the text in the reason ("the password", "--command").
bool TypedTextToOem(const std::string& typed, const std::string& what, std::string& oem, std::string& error);

// Prints "vigprof: REASON" to standard error and remembers that typed text was refused, so
// that vigprof ends with the usage status whatever the verb made of it.
void ReportRefusedText(const std::string& reason);
bool TypedTextWasRefused();
