// The time functions whose handlers live beside time_date.cpp, which registers them all.
#pragma once

#include "engine/builtins.h"

namespace tav {

// time_waits.cpp
void time_wait(InterpreterState& st, CallContext& call);
void time_delay(InterpreterState& st, CallContext& call);

}  // namespace tav
