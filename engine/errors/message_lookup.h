// Message lookup for everything the interpreter shows: a language file may override a message,
// otherwise the library's string table (the compiled table where there is none) gives it.
#pragma once

#include <string>

#include "engine/interpreter_state.h"

namespace tav {

// The text of message `id`, with '~' turned into LF and '|' into TAB; "" when no source has it.
// Id 0 makes the language decision again and gives "".
std::string load_message(InterpreterState& st, int id);

// Copies message `id` into `buffer`: at most size - 1 bytes and a NUL. Returns the bytes copied.
int LoadMyString(InterpreterState& st, int id, char* buffer, int size);

// The language decision, made once per process because every instance reads the same settings.
struct LanguageChoice {
  bool decided = false;
  std::string code;           // the language code, e.g. "enu"
  std::string language_file;  // full path of the language file; "" when none is in use
};
const LanguageChoice& language_choice();
// Forgets the decision so that the next lookup makes it again (settings changed, tests).
void reset_language_choice();

}  // namespace tav
