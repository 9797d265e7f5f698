// A buffer's description for COM methods (BinaryOleType) and buffers made from arrays
// (BinaryAllocArray): one element type for the whole array, packed as raw little-endian values.
#include <cstring>

#include "engine/errors/errors.h"
#include "functions/data/array_family.h"
#include "functions/data/binary_family.h"

namespace tav {
namespace {

constexpr int kErrOleTypeInvalid = 1514;
constexpr int kErrOleNoDataType = 1515;
constexpr int kErrOleNoDirection = 1516;
constexpr int kErrElementType = 1746;
constexpr int kErrMixedElements = 1747;
constexpr int kErrTooManyBuffers = 3024;
constexpr int kErrAllocBuffer = 1126;
// Valid types are direction * 100 + data type. Counting the checks below, that gives 101..111,
// 201..211 and 301..311.
constexpr int kMaxOleType = 399;
constexpr int kFirstUnknownDataType = 12;

// The element kind an array value passes to COM as: 32-bit integers and doubles are numeric;
// every other kind (texts, variants, uninitialised elements) is not.
enum class ElementType { kInteger, kDouble, kOther };

ElementType element_type(const ArrayElement& e) {
  // The integer flag is tested first, so an element with both flags counts as an integer.
  if (e.kind & kind::kInt) return ElementType::kInteger;
  if (e.kind & kind::kFloat) return ElementType::kDouble;
  return ElementType::kOther;
}

}  // namespace

void binary_ole_type(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  int type = call.args[2].integer;
  // Type 0 clears both the direction and the data type, and succeeds.
  if (type == 0) {
    b->ole_type = 0;
    b->ole_direction = 0;
    return return_int(call, 1);
  }
  // The checks run in this order. 99 has no direction, 400 is invalid, 300 has no data type and
  // 312 is invalid, while 205 gives direction 2 and data type 5.
  if (type < 100) return set_error(st, kErrOleNoDirection);
  if (type > kMaxOleType) return set_error(st, kErrOleTypeInvalid);
  if (type % 100 == 0) return set_error(st, kErrOleNoDataType);
  if (type % 100 >= kFirstUnknownDataType) return set_error(st, kErrOleTypeInvalid);
  b->ole_direction = type / 100;
  b->ole_type = type % 100;
  return_int(call, 1);
}

void binary_alloc_array(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  // An empty array and an array of more than one dimension are both rejected before the elements
  // are looked at.
  if (a.dimensions() == 0 || a.count() == 0) return set_error(st, kErrArrayEmpty);
  if (a.dimensions() > 1) return set_error(st, kErrArrayDimCount);
  const ArrayElement* e = a.elements();
  const std::uint32_t n = a.count();
  ElementType type = element_type(e[0]);
  // Every element must have the kind of element 0, so a mixed array fails before anything is
  // allocated.
  for (std::uint32_t i = 1; i < n; ++i)
    if (element_type(e[i]) != type) return set_error(st, kErrMixedElements);
  if (type == ElementType::kOther) return set_error(st, kErrElementType);
  const std::int64_t width = type == ElementType::kInteger ? 4 : 8;
  // Keeps the byte size within 32 bits: at most 536870911 integers or 268435455 doubles.
  if (static_cast<std::int64_t>(n) > 0x7FFFFFFF / width) return set_error(st, kErrAllocBuffer);
  int slot = st.buffers.free_slot();
  if (slot < 0) return set_error(st, kErrTooManyBuffers);
  if (!st.buffers.allocate(slot, static_cast<std::int32_t>(n * width)))
    return set_error(st, kErrAllocBuffer);
  BinaryBuffer& b = *st.buffers.at_slot(slot);
  // Element i goes to byte 4 * i or 8 * i, copied byte for byte from its integer or real field.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (type == ElementType::kInteger) {
      std::memcpy(b.data + 4 * i, &e[i].integer, 4);
    } else {
      std::memcpy(b.data + 8 * i, &e[i].real, 8);
    }
  }
  // Every byte was written, so the end of data is the whole buffer. The free slot number is
  // returned as the handle.
  b.eod = b.size;
  return_handle(call, slot);
}

}  // namespace tav
