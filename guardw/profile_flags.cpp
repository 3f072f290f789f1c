/*
 * Forwards the members to the global functions of the same names; the :: prevents self-recursion.
 */
#include "guardw/profile_flags.h"

#include "core/profile_settings.h"
#include "guardw/program_state.h"

int TProfileFlags::ReadFlag(const char* key) { return ::ReadFlag(ProfileStore(), key, Administrator::GuardW); }

void TProfileFlags::WriteFlag(const char* key, int value) { ::WriteFlag(ProfileStore(), key, value); }
