// FileLockItemize: the programs that hold a file open. Only Windows keeps such a list; elsewhere
// the function is "not supported".
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"

#ifdef _WIN32
#include "functions/system/file_list_walk.h"
#include "platform/file_locks.h"
#endif

namespace tav {
namespace {

// Used by both builds: for an unsupported platform list on Windows and for every call elsewhere.
constexpr int kErrNotSupported = 1193;

#ifdef _WIN32

constexpr int kErrFileNotFound = 1604;
constexpr int kErrFunctionFailed = 1825;

void file_lock_itemize(InterpreterState& st, CallContext& call) {
  // A nonzero second argument makes a file that cannot be located an error; otherwise the answer
  // is empty text.
  const bool missing_is_error = call.argc >= 2 && call.args[2].integer != 0;
  std::u16string path;
  if (!locate_file(wide_arg(st, call, 1), path)) {
    if (missing_is_error) {
      set_error(st, kErrFileNotFound);
    } else {
      return_in_form(st, call, std::u16string_view());
    }
    return;
  }
  std::vector<std::u16string> holders;
  switch (platform::programs_holding_file(path, holders)) {
    case platform::LockList::kNotSupported: set_error(st, kErrNotSupported); return;
    case platform::LockList::kFailed:
      // The system failure is recorded before the function's own error code is set.
      record_system_failure(st, 0, "FileLockItemize");
      set_error(st, kErrFunctionFailed);
      return;
    case platform::LockList::kListed: break;
  }
  std::u16string list;
  for (const std::u16string& holder : holders) {
    // The delimiter goes between holders only, never before the first one.
    if (!list.empty()) list += static_cast<char16_t>(st.file_list_delimiter);
    list += holder;
  }
  return_in_form(st, call, std::u16string_view(list));
}

// Both branches define the same macro name, so the table below reads the same on every build.
#define LOCK_HANDLER(f) f

#else

// Every call sets the error and leaves no result.
void not_supported(InterpreterState& st, CallContext&) { set_error(st, kErrNotSupported); }

#define LOCK_HANDLER(f) not_supported

#endif

}  // namespace

// Ends with the empty row that terminates the table.
extern const BuiltinRow kFileLockBuiltins[] = {
    {"filelockitemize", LOCK_HANDLER(file_lock_itemize)},
    {"", nullptr},
};

}  // namespace tav
