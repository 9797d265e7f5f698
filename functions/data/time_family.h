// The time functions whose handlers live beside time_date.cpp, which registers them all.
#pragma once

#include <string>

#include "engine/calls/builtins.h"
#include "platform/clock.h"

namespace tav {

// time_waits.cpp
// The stop check of every interruptible wait (a platform::StopCheck on the state): true once
// the run is cancelled, and always in a run under a line budget, which never waits.
bool run_is_stopping(void* context);
void time_wait(InterpreterState& st, CallContext& call);
void time_delay(InterpreterState& st, CallContext& call);

// The short date and the time of `t` in the user's formats (time_date.cpp).
void user_date_time(const platform::CivilTime& t, std::string& date, std::string& time);

}  // namespace tav
