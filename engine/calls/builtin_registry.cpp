// The registry of built-in handlers: every family's table merged into one array indexed like the
// keyword table, built once on first use.
#include <array>

#include "engine/calls/builtins.h"
#include "engine/calls/function_calls.h"
#include "engine/run/keyword_table.h"
#include "engine/values/string_heap.h"

namespace tav {

// The families' tables, each defined in its own file.
extern const BuiltinRow kArrayBuiltins[];
extern const BuiltinRow kBinaryBufferBuiltins[];
extern const BuiltinRow kCharSetBuiltins[];
extern const BuiltinRow kClipboardBuiltins[];
extern const BuiltinRow kDirectoryBuiltins[];
extern const BuiltinRow kDisplayBuiltins[];
extern const BuiltinRow kDriveBuiltins[];
extern const BuiltinRow kErrorBuiltins[];
extern const BuiltinRow kFileAttributeBuiltins[];
extern const BuiltinRow kFileCopyingBuiltins[];
extern const BuiltinRow kFileHandleBuiltins[];
extern const BuiltinRow kFileInformationBuiltins[];
extern const BuiltinRow kFileListingBuiltins[];
extern const BuiltinRow kFileLockBuiltins[];
extern const BuiltinRow kFileOperationBuiltins[];
extern const BuiltinRow kFileVersionBuiltins[];
extern const BuiltinRow kIniBuiltins[];
extern const BuiltinRow kIntControlBuiltins[];
extern const BuiltinRow kItemListBuiltins[];
extern const BuiltinRow kListBoxBuiltins[];
extern const BuiltinRow kMathBuiltins[];
extern const BuiltinRow kMessageBoxBuiltins[];
extern const BuiltinRow kNumberBuiltins[];
extern const BuiltinRow kPromptBuiltins[];
extern const BuiltinRow kPromptSettingBuiltins[];
extern const BuiltinRow kProgramRunBuiltins[];
extern const BuiltinRow kProgramShellBuiltins[];
extern const BuiltinRow kProgramWatchBuiltins[];
#ifdef _WIN32
extern const BuiltinRow kKeysAndMouseBuiltins[];
extern const BuiltinRow kRegistryBuiltins[];
extern const BuiltinRow kWindowBuiltins[];
#endif
extern const BuiltinRow kStringBuiltins[];
extern const BuiltinRow kTimeBuiltins[];
extern const BuiltinRow kUserFunctionBuiltins[];
extern const BuiltinRow kWholeFileBuiltins[];

namespace {

constexpr const BuiltinRow* kFamilies[] = {
    kArrayBuiltins,        kBinaryBufferBuiltins,  kCharSetBuiltins,
    kClipboardBuiltins,    kDirectoryBuiltins,     kDriveBuiltins,
    kErrorBuiltins,        kFileAttributeBuiltins, kFileCopyingBuiltins,
    kFileHandleBuiltins,   kFileInformationBuiltins, kFileListingBuiltins,
    kFileOperationBuiltins, kIniBuiltins,          kIntControlBuiltins,
    kItemListBuiltins,     kMathBuiltins,          kNumberBuiltins,
    kProgramRunBuiltins,   kProgramShellBuiltins,  kProgramWatchBuiltins,
    kStringBuiltins,       kTimeBuiltins,          kUserFunctionBuiltins,
    kWholeFileBuiltins,    kFileLockBuiltins,      kFileVersionBuiltins,
    kMessageBoxBuiltins,   kPromptBuiltins,
    kPromptSettingBuiltins, kListBoxBuiltins,      kDisplayBuiltins,
#ifdef _WIN32
    kKeysAndMouseBuiltins, kRegistryBuiltins, kWindowBuiltins,
#endif
};

// Value-initialising the array makes every slot nullptr, so a keyword that no family row names, or
// that is dropped below, reads as unimplemented in builtin_handler.
std::array<BuiltinHandler, kKeywordCount> build_registry() {
  std::array<BuiltinHandler, kKeywordCount> handlers{};
  for (const BuiltinRow* family : kFamilies) {
    // Each family table must end with a row whose name is empty; the inner loop walks rows only up
    // to that terminator.
    for (const BuiltinRow* row = family; !row->name.empty(); ++row) {
      // A handler that needs Windows is left out where there is none, so the call is
      // answered with "not supported" instead of reaching a platform layer that cannot serve it.
      int index = find_keyword(row->name);
      // A row whose name is not in the keyword table (index -1) is skipped without notice. When
      // two families name the same keyword, the family listed later in kFamilies wins, because its
      // handler overwrites the earlier one.
      if (index >= 0 && !needs_windows(index)) handlers[index] = row->handler;
    }
  }
  return handlers;
}

}  // namespace

BuiltinHandler builtin_handler(int index) {
  // Being a function-local static, the registry is built once, on the first call, with
  // initialisation guarded by the language; every later call reads the same array.
  static const std::array<BuiltinHandler, kKeywordCount> handlers = build_registry();
  // Any index outside 0..kKeywordCount-1, e.g. -1, yields nullptr just as an unimplemented keyword
  // does, so the array is never read out of range.
  if (index < 0 || index >= kKeywordCount) return nullptr;
  return handlers[index];
}

void return_int(CallContext& call, std::int32_t n) {
  // The kind is assigned, not or-ed in, so the result is a plain INT even if a handler had set
  // other kind bits on it earlier.
  call.result.kind = kind::kInt;
  call.result.integer = n;
}

void return_float(CallContext& call, double d) {
  // As with return_int, the kind is replaced outright, leaving a plain FLOAT.
  call.result.kind = kind::kFloat;
  call.result.real = d;
}

bool return_text(InterpreterState& st, CallContext& call, std::string_view text) {
  HeapOffset o = heap_store_text(st, text);
  // A zero offset from heap_store_text means the text could not be stored: the result is left
  // untouched and false goes back to the handler.
  if (!o) return false;
  // The result is marked as ANSI kString here whatever call.unicode says.
  call.result.kind = kind::kString;
  call.result.text = o;
  return true;
}

}  // namespace tav
