// The three administrator programs. The core serves all three; where they read, write or
// word something differently, the operation takes the administrator whose rules apply.
#pragma once

enum class Administrator { GuardW, GuardD, Admin };
