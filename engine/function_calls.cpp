// Function calls from expressions. The argument reading and the routing to the families come
// with the built-in dispatcher; until a family is in place its functions say plainly that they
// are not available yet.
#include "engine/function_calls.h"

#include <string>

#include "engine/errors.h"
#include "engine/keyword_table.h"
#include "engine/tokenizer.h"

namespace tav {
namespace {
constexpr int kErrFunctionNotDefined = 3046;
}

bool call_function(InterpreterState& st, int index, Value& out) {
  std::string name(st.tok.text, st.tok.text_length);
  set_error(st, kErrFunctionNotDefined);
  add_error_info(st, "Function not available in this build yet: " + name);
  return false;
}

}  // namespace tav
