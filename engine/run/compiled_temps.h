// The typed temporaries of compiled lines, shared by the operand code's runner and the compiled
// calls it makes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

// A typed temporary: a number, a text (a literal, a joined text, or a variable's, read in
// place), a variable's whole value borrowed from its record, or a call's result, whose heap
// texts the temporary owns until it is consumed or released.
struct Temp {
  std::uint32_t kind;
  std::int32_t integer;
  double real;
  std::uint16_t slot;           // a variable read in place, else kNoSlot
  const std::string* text;      // a literal or joined text, else null
  // Left out of a brace list, these are zero. No default member initialisers: a stack of
  // temporaries is not cleared before each line.
  HeapOffset owned_text;
  HeapOffset owned_wtext;
};

inline bool owns_heap(const Temp& t) { return t.owned_text != 0 || t.owned_wtext != 0; }

// A value of the temporary's number and owned texts: the texts are lent, or moved when the
// caller then lets go of them.
inline void put_temp_fields(const Temp& t, Value& v) {
  v.kind = t.kind;
  v.integer = t.integer;
  v.real = t.real;
  v.text = t.owned_text;
  v.wtext = t.owned_wtext;
}

void release_owned_texts(InterpreterState& st, Temp& t);
// Frees what the temporary owns (nothing for most).
inline void release_temp(InterpreterState& st, Temp& t) {
  if (owns_heap(t)) release_owned_texts(st, t);
}

// A temporary lent as a Value: a variable's record as it is, a call's result as it is (the
// temporary keeps owning it), a literal or joined text stored in the string memory for the time
// of the loan. False, with nothing lent, for an array or COM value or when memory runs out.
bool lend_temp(InterpreterState& st, const Temp& t, Value& v);
// Ends the loan: frees what the value holds that the temporary does not (a stored literal, a
// text a conversion added).
void end_loan(InterpreterState& st, const Temp& t, Value& v);

}  // namespace tav
