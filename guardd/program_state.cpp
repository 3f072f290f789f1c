/*
 * Holds the run's one state object, made on the first call of State(), with its one-time memory
 * reserve.
 */
#include "guardd/program_state.h"

namespace guardd {

ProgramState& State() {
  static ProgramState state;
  return state;
}

void ResetState() { State() = ProgramState{}; }

void TakeReserve() {
  if (!State().reserve) State().reserve.reset(new char[kReserveBytes]);
}

bool ReleaseReserve() {
  if (!State().reserve) return false;
  State().reserve.reset();
  return true;
}

}  // namespace guardd
