// The run of a prepared script. Lines are fetched and unscrambled one at a time; executing them
// is the statement executor's job, which hooks in here.
#include "engine/script_run.h"

#include "engine/script_preparation.h"

namespace tav {

int run_script(InterpreterState& st, const ScriptBody& body) {
  // Walk the lines as the executor will fetch them, so that a run always ends where the text
  // ends: at the scrambled NUL.
  const ScrambleTables& t = scramble_tables();
  for (std::size_t k = 0; k < body.size; ++k) {
    if (unscramble_byte(t, body.data[k], k, body.key) == 0) break;
  }
  if (st.error != 0) return kCompletionStopped;
  return kCompletionEnd;
}

}  // namespace tav
