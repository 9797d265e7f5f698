// BinaryClipGet and BinaryClipPut: a buffer's data to and from the clipboard in a numbered
// format, through the platform clipboard's blocks. Without a system clipboard both raise 1193.
#include <cstring>
#include <string>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "platform/clipboard.h"

namespace tav {
namespace {

constexpr int kErrClipOpen = 1559;
constexpr int kErrClipFormat = 1560;
constexpr int kErrClipRetrieve = 1561;
constexpr int kErrClipAccess = 1562;
constexpr int kErrClipSpace = 1563;
constexpr int kErrClipMemory = 1564;
constexpr int kErrClipStore = 1565;

// Statuses not listed, such as success, map to 0, which callers treat as no error; kEmpty is
// handled before this is called.
int error_of(platform::ClipStatus s) {
  switch (s) {
    case platform::ClipStatus::kNoClipboard:
      return kErrNotSupported;
    case platform::ClipStatus::kCannotOpen:
      return kErrClipOpen;
    case platform::ClipStatus::kNotAvailable:
      return kErrClipFormat;
    case platform::ClipStatus::kRetrieveFailed:
      return kErrClipRetrieve;
    case platform::ClipStatus::kAccessFailed:
      return kErrClipAccess;
    case platform::ClipStatus::kAllocFailed:
      return kErrClipMemory;
    case platform::ClipStatus::kStoreFailed:
      return kErrClipStore;
    default:
      return 0;
  }
}

}  // namespace

void binary_clip_get(InterpreterState& st, CallContext& call) {
  // Handle 0 only measures what there is.
  BinaryBuffer* b = nullptr;
  // A nonzero handle must name a live buffer; handle 0 skips the lookup and leaves b null.
  if (call.args[1].integer != 0 && !(b = buffer_arg(st, call, 1))) return;
  std::string data;
  platform::ClipStatus s =
      platform::clipboard_read_block(static_cast<unsigned>(call.args[2].integer), data);
  // An empty clipboard returns 0 and leaves any buffer untouched.
  if (s == platform::ClipStatus::kEmpty) return return_int(call, 0);
  if (int e = error_of(s)) return set_error(st, e);
  if (b) {
    // Data larger than the buffer raises 1563 with nothing copied. Otherwise the end of data is
    // set to exactly the data's length, replacing the old value rather than raising it.
    if (data.size() > static_cast<std::size_t>(b->size)) return set_error(st, kErrClipSpace);
    std::memcpy(b->data, data.data(), data.size());
    b->eod = static_cast<std::int32_t>(data.size());
  }
  // The byte count is returned both when measuring and when copying.
  return_int(call, static_cast<std::int32_t>(data.size()));
}

void binary_clip_put(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  // Only the bytes up to the end of data are put on the clipboard.
  std::string_view data(reinterpret_cast<const char*>(b->data), static_cast<std::size_t>(b->eod));
  platform::ClipStatus s =
      platform::clipboard_write_block(static_cast<unsigned>(call.args[2].integer), data);
  if (int e = error_of(s)) return set_error(st, e);
  // Success returns 1.
  return_int(call, 1);
}

}  // namespace tav
