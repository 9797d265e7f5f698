// The time functions whose handlers live beside time_date.cpp, which registers them all.
#pragma once

#include "engine/builtins.h"

namespace tav {

// time_waits.cpp
// The stop check of every interruptible wait (a platform::StopCheck on the state): true once
// the run is cancelled, and always in a run under a line budget, which never waits.
bool run_is_stopping(void* context);
void time_wait(InterpreterState& st, CallContext& call);
void time_delay(InterpreterState& st, CallContext& call);

}  // namespace tav
