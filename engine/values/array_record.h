// The array record behind every ARRAY value: up to five dimensions, row-major, 0-based, elements
// of the Value layout's first seven fields. Arrays are shared by reference with a holder count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

inline constexpr int kMaxDimensions = 5;
inline constexpr int kErrArraySyntax = 1633;
inline constexpr int kErrArrayDimsNumeric = 1634;
inline constexpr int kErrArrayDimCount = 1635;
inline constexpr int kErrArrayBounds = 1636;
inline constexpr int kErrArrayAccess = 1637;
inline constexpr int kErrArrayElementUninitialized = 1640;
inline constexpr int kErrArrayEmpty = 1710;
inline constexpr int kErrEmbeddedArray = 3647;
inline constexpr int kErrBadDimension = 1628;
inline constexpr int kErrZeroThenNonZero = 1630;
inline constexpr int kErrArrayAlloc = 1631;
inline constexpr int kErrArrayTooLarge = 1644;

// One element: the first seven fields of a Value. Kind 0 marks "never assigned".
#pragma pack(push, 4)
struct ArrayElement {
  VariantStorage variant;
  double real;
  std::int32_t integer;
  std::uint32_t kind;
  HeapOffset text;
  HeapOffset wtext;
  std::uint32_t reserved;
};

struct ArrayHeader {
  std::uint32_t sizes[kMaxDimensions];
  std::uint8_t dimensions;
  std::uint8_t tag;
  std::int16_t reserved;
  std::uint32_t storage;  // the elements follow the header; kept as an offset, not a pointer
  std::uint32_t element_count;
  std::uint32_t storage_size;
  std::uint32_t holders;  // values and variables that refer to this record
};
#pragma pack(pop)
static_assert(sizeof(ArrayElement) == 44);
static_assert(sizeof(ArrayHeader) == 40);

// The shape of an array to be made: sizes checked by the rules of ArrDimension.
struct ArrayShape {
  std::uint32_t sizes[kMaxDimensions] = {};
  int dimensions = 0;
  std::uint32_t count = 0;  // elements
};

// Checks sizes (missing ones are 0) and works out the shape: 1628 for a negative size, 1630 for
// a non-zero size after a zero one, 1644 beyond the size limit. The element count is computed in
// floating point, so sizes of any magnitude give the error and never a wrapped small count.
bool array_shape(InterpreterState& st, const std::int64_t* sizes, int count, ArrayShape& shape);

// Bytes of a record of `count` elements.
inline std::size_t array_record_bytes(std::uint32_t count) {
  return sizeof(ArrayHeader) + std::size_t{count} * sizeof(ArrayElement);
}

// Creates an array; returns -1 with the error set, 0 for the empty array, 1 otherwise. `v` becomes
// an ARRAY value holding the one reference.
int CreateMyArray(InterpreterState& st, Value& v, const std::uint32_t* sizes, int count,
                  std::uint8_t tag);

// A locked view of an array record for the guard's lifetime (nullptr header when the handle is
// not an array).
class ArrayView {
 public:
  ArrayView(std::uint32_t handle);
  ~ArrayView();
  ArrayView(const ArrayView&) = delete;
  ArrayView& operator=(const ArrayView&) = delete;
  ArrayHeader* header() const { return header_; }
  ArrayElement* elements() const;

 private:
  std::uint32_t handle_;
  ArrayHeader* header_;
};

// Lets go of what a value's text fields hold: an array reference (an ARRAY's text is the array's
// handle) or heap strings. Both fields become 0.
void release_payload(InterpreterState& st, std::uint32_t value_kind, HeapOffset& text,
                     HeapOffset& wtext);

// Releases what an element holds and marks it uninitialised.
void clear_element(InterpreterState& st, ArrayElement& e);

void array_add_ref(std::uint32_t handle);
// Drops one reference; the last one frees the elements' values and the record.
void array_release(InterpreterState& st, std::uint32_t handle);

// Position of the element with these subscripts, or -1 with 1635/1636/1710 set.
long element_position(InterpreterState& st, const ArrayHeader& h, const std::int32_t* subs,
                      int count);

// Copies an element into `out` (strings duplicated, arrays shared). 1640 when never assigned.
bool read_element(InterpreterState& st, std::uint32_t handle, long position, Value& out);
// Stores `v` into the element, taking over its strings and array reference. 3647 for an array.
bool write_element(InterpreterState& st, std::uint32_t handle, long position, Value& v);

// A copy of a value that owns its own strings and its own array reference.
bool duplicate_value(InterpreterState& st, const Value& from, Value& to);

}  // namespace tav
