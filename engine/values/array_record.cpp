// Array records: creation, holder counts, subscripts and element access.
#include "engine/values/array_record.h"

#include <cstring>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "platform/memory_blocks.h"

namespace tav {
namespace {

// Byte ceiling for one record; array_shape tests 44 bytes per element plus the 40-byte header
// against it, e.g. sizes 1000, 1000, 100 give 4.4e9 + 40 bytes and fail with 1644.
constexpr double kSizeLimit = 4000000000.0;

}  // namespace

// Releases the element's strings or array reference, then zeroes every byte, so its kind becomes
// 0, which read_element reports as never assigned.
void clear_element(InterpreterState& st, ArrayElement& e) {
  release_payload(st, e.kind, e.text, e.wtext);
  std::memset(&e, 0, sizeof e);
}

// Sizes past `count` stay 0 in the local copy. The dimension count is one past the last non-zero
// size, so {3, 4, 0, 0, 0} gives 2 dimensions and 12 elements.
bool array_shape(InterpreterState& st, const std::int64_t* sizes_in, int count, ArrayShape& shape) {
  std::int64_t sizes[kMaxDimensions] = {};
  for (int i = 0; i < count && i < kMaxDimensions; ++i) sizes[i] = sizes_in[i];
  shape = ArrayShape{};
  double elements = 1;
  for (int i = 0; i < kMaxDimensions; ++i) {
    if (sizes[i] < 0) {
      set_error(st, kErrBadDimension);
      return false;
    }
    if (sizes[i] == 0) continue;
    // Only the size just before is checked, so {3, 0, 2} fails here at the 2 with 1630.
    if (i > 0 && sizes[i - 1] == 0) {
      set_error(st, kErrZeroThenNonZero);
      return false;
    }
    shape.dimensions = i + 1;
    elements *= static_cast<double>(sizes[i]);
  }
  // With every size 0 the product is still its starting 1; the empty array holds no elements.
  if (shape.dimensions == 0) elements = 0;
  if (44.0 * elements + 40.0 > kSizeLimit) {
    set_error(st, kErrArrayTooLarge);
    return false;
  }
  for (int i = 0; i < kMaxDimensions; ++i) shape.sizes[i] = static_cast<std::uint32_t>(sizes[i]);
  shape.count = static_cast<std::uint32_t>(elements);
  return true;
}

// Each size is read as a signed 32-bit number, so an unsigned size above 2147483647 turns negative
// and array_shape fails with 1628; all five slots are passed because the local copy is
// zero-filled.
int CreateMyArray(InterpreterState& st, Value& v, const std::uint32_t* sizes_in, int count,
                  std::uint8_t tag) {
  std::int64_t sizes[kMaxDimensions] = {};
  for (int i = 0; i < count && i < kMaxDimensions; ++i)
    sizes[i] = static_cast<std::int32_t>(sizes_in[i]);
  ArrayShape shape;
  if (!array_shape(st, sizes, kMaxDimensions, shape)) return -1;
  const std::uint32_t n = shape.count;
  platform::MemHandle h = platform::mem_alloc(array_record_bytes(n));
  if (!h) {
    set_error(st, kErrArrayAlloc);
    return -1;
  }
  {
    platform::MemLock lock(h);
    auto* hdr = lock.as<ArrayHeader>();
    for (int i = 0; i < kMaxDimensions; ++i) hdr->sizes[i] = shape.sizes[i];
    hdr->dimensions = static_cast<std::uint8_t>(shape.dimensions);
    hdr->tag = tag;
    // The offset of the elements doubles as a mark: ArrayView accepts a block only when this field
    // equals the header size.
    hdr->storage = sizeof(ArrayHeader);
    hdr->element_count = n;
    hdr->storage_size = n * 44;
    // The one holder is the value `v` built below.
    hdr->holders = 1;
  }
  v = empty_value();
  v.kind = kind::kArray;
  v.text = h;
  return shape.dimensions == 0 ? 0 : 1;
}

// A block whose storage field is not the header size, or that is smaller than the header plus
// storage_size, is unlocked at once and the header set to null, so the destructor does not unlock
// it again and callers see no array.
ArrayView::ArrayView(std::uint32_t handle)
    : handle_(handle), header_(static_cast<ArrayHeader*>(platform::mem_lock(handle))) {
  if (header_ && (header_->storage != sizeof(ArrayHeader) ||
                  platform::mem_size(handle) < sizeof(ArrayHeader) + header_->storage_size)) {
    platform::mem_unlock(handle_);
    header_ = nullptr;
  }
}

ArrayView::~ArrayView() {
  if (header_) platform::mem_unlock(handle_);
}

ArrayElement* ArrayView::elements() const {
  return header_
             ? reinterpret_cast<ArrayElement*>(reinterpret_cast<char*>(header_) + header_->storage)
             : nullptr;
}

// For an ARRAY the text field is a handle and goes to array_release; otherwise it is a heap
// string. The wide text is freed either way.
void release_payload(InterpreterState& st, std::uint32_t value_kind, HeapOffset& text,
                     HeapOffset& wtext) {
  if (text == 0 && wtext == 0) return;  // a number owns nothing, and handle 0 is no array
  if (value_kind & kind::kArray) {
    array_release(st, text);
  } else {
    VFree(st, text);
  }
  VFree(st, wtext);
  text = 0;
  wtext = 0;
}

void array_add_ref(std::uint32_t handle) {
  ArrayView a(handle);
  if (a.header()) ++a.header()->holders;
}

// The last holder clears every element inside the scope; the record is freed only after the view's
// destructor has unlocked it.
void array_release(InterpreterState& st, std::uint32_t handle) {
  bool last = false;
  {
    ArrayView a(handle);
    if (!a.header()) return;
    if (a.header()->holders > 1) {
      --a.header()->holders;
      return;
    }
    a.header()->holders = 0;
    ArrayElement* e = a.elements();
    for (std::uint32_t i = 0; i < a.header()->element_count; ++i) clear_element(st, e[i]);
    last = true;
  }
  if (last) platform::mem_free(handle);
}

// Row-major position: with sizes {3, 4} and subscripts {2, 1}, pos = 2 * 4 + 1 = 9.
long element_position(InterpreterState& st, const ArrayHeader& h, const std::int32_t* subs,
                      int count) {
  if (h.dimensions == 0) {
    set_error(st, kErrArrayEmpty);
    return -1;
  }
  if (count != h.dimensions) {
    set_error(st, kErrArrayDimCount);
    return -1;
  }
  std::uint64_t pos = 0;
  for (int d = 0; d < count; ++d) {
    if (subs[d] < 0 || static_cast<std::uint32_t>(subs[d]) >= h.sizes[d]) {
      set_error(st, kErrArrayBounds);
      return -1;
    }
    pos = pos * h.sizes[d] + static_cast<std::uint32_t>(subs[d]);
  }
  return static_cast<long>(pos);
}

// The text fields are zeroed first so that `to` never shares `from`'s strings; an array is shared
// by raising its holder count, strings are stored again, and a failure on the wide text releases
// what `to` already took.
bool duplicate_value(InterpreterState& st, const Value& from, Value& to) {
  to = from;
  to.text = 0;
  to.wtext = 0;
  if (from.kind & kind::kArray) {
    array_add_ref(from.text);
    to.text = from.text;
  } else if (from.text) {
    to.text = heap_store_text(st, heap_text(st, from.text));
    if (!to.text) return false;
  }
  if (from.wtext) {
    to.wtext = heap_store_wtext(st, heap_wtext(st, from.wtext));
    if (!to.wtext) {
      free_value(st, to);
      return false;
    }
  }
  return true;
}

// The fields are copied while the record is locked; duplication runs after the view has unlocked
// it.
bool read_element(InterpreterState& st, std::uint32_t handle, long position, Value& out) {
  Value copy = empty_value();
  {
    ArrayView a(handle);
    if (!a.header() || position < 0 ||
        static_cast<std::uint32_t>(position) >= a.header()->element_count) {
      set_error(st, kErrArrayAccess);
      return false;
    }
    const ArrayElement& e = a.elements()[position];
    if (e.kind == 0) {
      set_error(st, kErrArrayElementUninitialized);
      return false;
    }
    copy_shared_fields(copy, e);
  }
  return duplicate_value(st, copy, out);
}

// The old content is released before `v`'s fields are taken over.
bool write_element(InterpreterState& st, std::uint32_t handle, long position, Value& v) {
  if (v.kind & kind::kArray) {
    set_error(st, kErrEmbeddedArray);
    return false;
  }
  ArrayView a(handle);
  if (!a.header() || position < 0 ||
      static_cast<std::uint32_t>(position) >= a.header()->element_count) {
    set_error(st, kErrArrayAccess);
    return false;
  }
  ArrayElement& e = a.elements()[position];
  clear_element(st, e);
  copy_shared_fields(e, v);
  v = empty_value();  // the element owns the strings now
  return true;
}

}  // namespace tav
