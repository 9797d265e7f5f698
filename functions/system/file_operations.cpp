// The file-list functions that look at or remove files: FileExist, FileLocate, FileSize,
// FileSizeEx and FileDelete, each on the file-list walk.
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"
#include "functions/system/byte_totals.h"
#include "functions/system/file_list_walk.h"
#include "platform/directories.h"
#include "platform/file_io.h"

namespace tav {
namespace {

constexpr int kErrDeleteNotFound = 1016;
constexpr int kErrDeleteFailed = 1590;

void file_exist(InterpreterState& st, CallContext& call) {
  std::u16string path;
  // locate_file can also succeed for a folder, so the reported value comes from probe_read, not
  // from the lookup.
  if (!locate_file(wide_arg(st, call, 1), path)) {
    return_int(call, 0);
    return;
  }
  return_int(call, platform::probe_read(path));
}

void file_locate(InterpreterState& st, CallContext& call) {
  std::u16string path;
  // locate_file sets its output even when it fails, so it is cleared here to return empty text.
  if (!locate_file(wide_arg(st, call, 1), path)) path.clear();
  return_in_form(st, call, std::u16string_view(path));
}

// The length of a file opened for reading; 0 when it cannot be opened.
std::uint64_t opened_length(const std::u16string& path) {
  platform::File f;
  std::uint64_t bytes = 0;
  // Only regular files are opened, with shared read, and a failure at any step counts as zero
  // bytes.
  if (platform::path_kind(path) != platform::PathKind::kFile ||
      !f.open_read(path, platform::kShareRead) || !f.length(bytes))
    return 0;
  return bytes;
}

// FileSizeEx takes each size from the file's entry, while FileSize opens the file. Both add a zero
// for files they cannot measure.
template <bool kFromEntry>
void file_size(InterpreterState& st, CallContext& call) {
  const std::int32_t format = call.argc >= 2 ? call.args[2].integer : 0;
  ByteTotal total;
  WalkOptions options;
  // Missing names and empty wildcard matches are skipped, so only a name that is too long, or a
  // wildcard where none is allowed, stops the walk.
  options.missing_is_quiet = true;
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), options, [&](const std::u16string& p) {
    std::uint64_t bytes = 0;
    if constexpr (kFromEntry) {
      if (!platform::entry_size(p, bytes)) bytes = 0;
    } else {
      bytes = opened_length(p);
    }
    total.add(bytes);
    return true;
  });
  // When the walk stops, its own error stands and no result is returned.
  if (ok) return_byte_total(st, call, total, format);
}

void file_delete(InterpreterState& st, CallContext& call) {
  WalkOptions options;
  options.missing_is_quiet = true;
  // The walk stops at the first file that cannot be deleted, and files removed before that stay
  // removed.
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), options, [&](const std::u16string& p) {
    if (platform::delete_file(p)) return true;
    // A file still present after a failed delete is a system failure. One already gone, for
    // example removed between listing and delete, is "not found".
    if (path_exists(p)) {
      record_system_failure(st, 0, "FileDelete");
      set_error(st, kErrDeleteFailed);
    } else {
      set_error(st, kErrDeleteNotFound);
    }
    return false;
  });
  return_int(call, ok ? 1 : 0);
}

}  // namespace

extern const BuiltinRow kFileOperationBuiltins[] = {
    {"filedelete", file_delete},
    {"fileexist", file_exist},
    {"filelocate", file_locate},
    {"filesize", file_size<false>},
    {"filesizeex", file_size<true>},
    {"", nullptr},
};

}  // namespace tav
