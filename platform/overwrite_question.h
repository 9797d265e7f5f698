// The question asked before a copy or move replaces a file: eight answers, four of them kept
// for the rest of the call. Texts are UTF-16 and come from the message table.
#pragma once

#include <cstdint>
#include <string>

namespace tav::platform {

inline constexpr int kOverwriteButtons = 8;
// The answers of the buttons, in the order they are shown.
inline constexpr int kOverwriteAnswers[kOverwriteButtons] = {1, 101, 2, 102, 3, 103, 4, 104};
inline constexpr int kOverwriteCancel = 104;

struct OverwriteAsk {
  std::u16string title;         // "Confirm File Replace"
  std::u16string replace_line;  // "Replace file:"
  std::u16string target;
  std::u16string target_size;   // "<n> bytes"
  std::u16string with_line;     // "with file:"
  std::u16string source;
  std::u16string source_size;
  std::u16string buttons[kOverwriteButtons];  // with their '&' access keys
};

// True with the chosen answer (one of kOverwriteAnswers; the end of input or Ctrl+C is Cancel).
// False where this build has no such question yet: the caller then asks in a message box.
bool ask_overwrite(std::uintptr_t owner, const OverwriteAsk& ask, int& answer);

}  // namespace tav::platform
