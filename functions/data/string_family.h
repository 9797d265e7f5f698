// The string functions whose handlers live beside strings.cpp, which registers them all.
#pragma once

#include "engine/calls/builtins.h"

namespace tav {

// wildcards.cpp
void str_index_wild(InterpreterState& st, CallContext& call);
void str_len_wild(InterpreterState& st, CallContext& call);
void str_sub_wild(InterpreterState& st, CallContext& call);

// string_padding.cpp
void str_fix_chars(InterpreterState& st, CallContext& call);
void str_fix_chars_left(InterpreterState& st, CallContext& call);
void str_fix_bytes(InterpreterState& st, CallContext& call);
void str_fix_bytes_left(InterpreterState& st, CallContext& call);
void str_fill(InterpreterState& st, CallContext& call);
void str_insert(InterpreterState& st, CallContext& call);
void str_overlay(InterpreterState& st, CallContext& call);

}  // namespace tav
