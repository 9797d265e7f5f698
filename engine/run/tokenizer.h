// The tokenizer: one token at a time from the current line, on demand. Names resolve to
// keyword-table entries, user-defined and extender functions, or variables (created on the spot).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kErrStringTooLong = 3053;
inline constexpr int kErrUnrecognizable = 3054;
inline constexpr int kErrTooManyDots = 3338;
inline constexpr int kErrTooManyExponents = 3339;
// Index ranges of entries beyond the keyword table.
inline constexpr int kUserFunctionBase = 4000;
inline constexpr int kExtenderFunctionBase = 10000;
inline constexpr int kHostExtenderBase = 1000;

// Makes `line` (NUL-terminated, kept alive by the caller) the current line.
void set_line(InterpreterState& st, const char* line);

// Reads the next token; returns its type, or kEnd with the current error set.
int get_token(InterpreterState& st);
// The keyword-table entry that the current line's remembered tokens start with, read as
// get_token would read it when it starts at the cursor (such a token has nothing to replay but
// its fields); -1 with nothing read otherwise.
int replay_leading_entry(InterpreterState& st);
// Makes the current token the next one read again (nothing for the end of the line).
void putback(InterpreterState& st);

// The tokenizer's state kept aside while a call runs: every field, and of the text buffer only
// the current token's text, not the whole buffer.
class TokenSnapshot {
 public:
  explicit TokenSnapshot(const TokenState& t) : text_(t.text, t.text_length) {
    std::memcpy(head_, static_cast<const void*>(&t), kHead);
  }
  void restore(TokenState& t) const {
    // The fields before the text are trivially copyable bytes (asserted below).
    std::memcpy(static_cast<void*>(&t), head_, kHead);
    std::memcpy(t.text, text_.data(), text_.size());
    t.text[text_.size()] = '\0';
  }

 private:
  static_assert(std::is_trivially_copyable_v<TokenState> && std::is_standard_layout_v<TokenState>);
  static constexpr std::size_t kHead = offsetof(TokenState, text);
  static_assert(sizeof(TokenState) - kHead - sizeof(TokenState::text) < alignof(TokenState),
                "the text buffer must be the last field");
  unsigned char head_[kHead];
  std::string text_;
};
// Reads a bare word (a label or a name) as a string token without any lookup.
int get_string_token(InterpreterState& st);

// The next character that is not a blank, without consuming anything.
char peek_char(const InterpreterState& st);
// Consumes the blanks and `c` when `c` comes next.
bool skip_char(InterpreterState& st, char c);

// True for the characters of names: letters, digits, '@' and '_'.
inline bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
         c == '_';
}

}  // namespace tav
