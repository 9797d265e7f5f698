// Arrays changed in shape or order: ArrayRedim, ArrayInsert, ArrayRemove, ArrayReverse and
// ArraySwapElements. A new shape is given to the same record, so every variable, element and
// argument that holds the array sees it at once.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/array_family.h"
#include "platform/memory_blocks.h"

namespace tav {

// Gives the array record at handle its new shape in place. For each new position p, source(p)
// names the old element that moves there, and a negative or out-of-range answer leaves p empty. It
// returns false with the error set when the record cannot be read or memory runs short.
bool reshape_array(InterpreterState& st, std::uint32_t handle, const ArrayShape& shape,
                   const std::function<std::int64_t(std::uint32_t)>& source) {
  const std::size_t new_bytes = array_record_bytes(shape.count);
  // Value-initialized, so a new position that no old element reaches holds a zeroed element.
  std::unique_ptr<ArrayElement[]> moved(new (std::nothrow) ArrayElement[shape.count]());
  std::uint32_t old_count = 0;
  {
    ArrayView a(handle);
    if (!a.header()) {
      set_error(st, kErrArrayAccess);
      return false;
    }
    old_count = a.header()->element_count;
  }
  // taken[k] records whether old element k was moved; every one left false goes to clear_element
  // below.
  std::vector<bool> taken;
  try {
    taken.assign(old_count, false);
  } catch (const std::bad_alloc&) {
    // Dropping the buffer sends a failed taken allocation down the same kErrArrayAlloc path as a
    // failed buffer.
    moved.reset();
  }
  // Grow first: a failure then leaves everything as it was.
  if (!moved || (new_bytes > array_record_bytes(old_count) &&
                 platform::mem_realloc(handle, new_bytes) != handle)) {
    set_error(st, kErrArrayAlloc);
    return false;
  }
  {
    ArrayView a(handle);
    ArrayHeader& h = *a.header();
    ArrayElement* old = a.elements();
    for (std::uint32_t i = 0; i < shape.count; ++i) {
      std::int64_t from = source(i);
      // A position whose source is negative or past the old elements keeps its zeroed value.
      if (from < 0 || from >= old_count) continue;
      moved[i] = old[from];
      taken[static_cast<std::size_t>(from)] = true;
    }
    for (std::uint32_t i = 0; i < old_count; ++i)
      if (!taken[i]) clear_element(st, old[i]);
    // The old block holds at least shape.count elements here, because it was grown first when
    // needed and shrinks only afterwards.
    std::memcpy(static_cast<void*>(old), moved.get(),
                std::size_t{shape.count} * sizeof(ArrayElement));
    // The header changes only after the elements are in place.
    for (int d = 0; d < kMaxDimensions; ++d) h.sizes[d] = shape.sizes[d];
    h.dimensions = static_cast<std::uint8_t>(shape.dimensions);
    h.element_count = shape.count;
    h.storage_size = shape.count * static_cast<std::uint32_t>(sizeof(ArrayElement));
  }
  // A block that cannot shrink merely stays larger than it needs to be.
  if (new_bytes < array_record_bytes(old_count)) platform::mem_realloc(handle, new_bytes);
  return true;
}

namespace {

// Error codes set by row_or_column and by array_reverse respectively.
constexpr int kErrRowColumn = 1833;
constexpr int kErrDimensionRange = 1853;

// Storage strides of a shape: elements between neighbours along each dimension.
void strides_of(const std::uint32_t* sizes, int dimensions, std::uint64_t* strides) {
  // Row-major strides: the last dimension has stride 1 and each earlier one the product of the
  // sizes after it, so sizes {3, 4} give strides {4, 1}.
  std::uint64_t s = 1;
  for (int d = dimensions - 1; d >= 0; --d) {
    strides[d] = s;
    s *= sizes[d];
  }
}

// A shape with one dimension changed; a size of 0 anywhere makes it the empty array.
bool changed_shape(InterpreterState& st, const ArrayArg& a, int dimension, std::int64_t size,
                   ArrayShape& shape) {
  std::int64_t sizes[kMaxDimensions] = {};
  for (int d = 0; d < a.dimensions(); ++d) sizes[d] = a.size(d);
  sizes[dimension] = size;
  // One zero size zeroes every dimension, so array_shape is given the empty array rather than,
  // say, a 3x0 shape.
  if (size == 0) std::fill(std::begin(sizes), std::end(sizes), 0);
  return array_shape(st, sizes, kMaxDimensions, shape);
}

// The dimension (0-based) that ArrayInsert and ArrayRemove work along; 1833 when the argument
// is missing where it is needed, or names no dimension of the array.
bool row_or_column(InterpreterState& st, const ArrayArg& a, const CallContext& call, int k,
                   int& dimension) {
  // Argument k may be left out only when the array is not two-dimensional, and then means 1; n is
  // 1-based and must lie within 1..dimensions.
  const bool given = call.argc >= k;
  const std::int32_t n = given ? call.args[k].integer : 1;
  if ((a.dimensions() == 2 && !given) || n < 1 || n > a.dimensions()) {
    set_error(st, kErrRowColumn);
    return false;
  }
  dimension = n - 1;
  return true;
}

// Maps new positions to old ones when one index along `dimension` is added (insert) or
// dropped (remove) at `at`.
std::function<std::int64_t(std::uint32_t)> shifted_source(const ArrayShape& now,
                                                          const ArrayArg& before, int dimension,
                                                          std::uint32_t at, bool insert) {
  std::uint64_t new_strides[kMaxDimensions], old_strides[kMaxDimensions];
  std::uint32_t old_sizes[kMaxDimensions];
  for (int d = 0; d < kMaxDimensions; ++d) old_sizes[d] = before.size(d);
  strides_of(now.sizes, now.dimensions, new_strides);
  strides_of(old_sizes, before.dimensions(), old_strides);
  const int dims = now.dimensions;
  // The lambda captures these vectors by value, so the returned function refers to none of this
  // function's locals.
  std::vector<std::uint64_t> ns(new_strides, new_strides + dims),
      os(old_strides, old_strides + dims);
  std::vector<std::uint32_t> sizes(now.sizes, now.sizes + dims);
  return [=](std::uint32_t p) -> std::int64_t {
    std::uint64_t old = 0;
    for (int d = 0; d < dims; ++d) {
      // s is p's subscript along d in the new shape; along dimension it becomes the old subscript.
      // For example, inserting row 1 into a 3x2 array gives a new 4x2 shape with strides {2, 1}.
      // There p = 5 has s = 2, which becomes old row 1, so the source is 1*2 + 1 = 3. Positions p
      // = 2 and 3 fall on row 1 itself and return -1.
      std::uint64_t s = (p / ns[d]) % sizes[d];
      if (d == dimension) {
        if (insert) {
          if (s == at) return -1;
          if (s > at) --s;
        } else if (s >= at) {
          ++s;
        }
      }
      old += s * os[d];
    }
    return static_cast<std::int64_t>(old);
  };
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ArrayRedim

void array_redim(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  const int old_dims = a.dimensions();
  std::uint32_t old_sizes[kMaxDimensions];
  for (int d = 0; d < kMaxDimensions; ++d) old_sizes[d] = a.size(d);
  std::int64_t sizes[kMaxDimensions] = {};
  // Arguments from the second on are new sizes, at most kMaxDimensions of them; dimensions not
  // given stay 0.
  const int given = std::min(call.argc - 1, kMaxDimensions);
  for (int d = 0; d < given; ++d) {
    std::int32_t n = call.args[d + 2].integer;
    // -1 keeps that dimension's current size, so -1, 5 on a 3x4 array asks for 3x5.
    sizes[d] = n == -1 ? std::int64_t{old_sizes[d]} : n;
  }
  ArrayShape shape;
  if (!array_shape(st, sizes, kMaxDimensions, shape)) return;
  std::uint64_t old_strides[kMaxDimensions] = {}, new_strides[kMaxDimensions] = {};
  strides_of(old_sizes, old_dims, old_strides);
  strides_of(shape.sizes, shape.dimensions, new_strides);
  // From here on, source reads only the copies old_sizes, old_strides and shape, and nothing from
  // a.
  a.unlock();
  // An element keeps its subscripts; a dimension the old array lacked had only subscript 0,
  // and one the new array lacks is taken at subscript 0.
  auto source = [&](std::uint32_t p) -> std::int64_t {
    // Example, going from 3x4 to 3x5 with new strides {5, 1}. Here p = 6 is (1, 1) and reads old
    // 1*4 + 1 = 5. Position p = 4 is (0, 4), past the old four columns, so it stays empty.
    if (old_dims == 0) return -1;
    std::uint64_t old = 0;
    for (int d = 0; d < shape.dimensions; ++d) {
      std::uint64_t s = (p / new_strides[d]) % shape.sizes[d];
      if (s >= (d < old_dims ? old_sizes[d] : 1u)) return -1;
      // Only old dimensions add to the offset. Old elements with a nonzero subscript in a
      // dimension the new shape lacks are never named, so reshape_array clears them.
      if (d < old_dims) old += s * old_strides[d];
    }
    return static_cast<std::int64_t>(old);
  };
  if (reshape_array(st, a.handle(), shape, source)) return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// ArrayInsert, ArrayRemove

void array_insert(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a || !dimensions_within(st, a, 2)) return;
  int dimension = 0;
  if (!row_or_column(st, a, call, 3, dimension)) return;
  const std::int32_t at = call.args[2].integer;
  // at may equal the current size, which appends after the last row or column.
  if (at < 0 || static_cast<std::uint32_t>(at) > a.size(dimension))
    return set_error(st, kErrArrayBounds);
  AcceptedValue value;
  const bool filled = call.argc >= 4;
  // The fill value is accepted before the array changes, so a value that fails here leaves the
  // array as it was.
  if (filled && !value.accept(st, call.args[4])) return;
  ArrayShape shape;
  if (!changed_shape(st, a, dimension, std::int64_t{a.size(dimension)} + 1, shape)) return;
  auto source = shifted_source(shape, a, dimension, static_cast<std::uint32_t>(at), true);
  const std::uint32_t handle = a.handle();
  a.unlock();
  if (!reshape_array(st, handle, shape, source)) return;
  if (filled) {
    ArrayView view(handle);
    // The positions where source returns -1 are the inserted row or column.
    for (std::uint32_t p = 0; p < shape.count; ++p)
      if (source(p) < 0 && !value.store(st, view.elements()[p]))
        return set_error(st, kErrOutOfStrings);
  }
  return_int(call, 1);
}

void array_remove(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a || !dimensions_within(st, a, 2)) return;
  int dimension = 0;
  if (!row_or_column(st, a, call, 3, dimension)) return;
  const std::int32_t at = call.args[2].integer;
  // Unlike insert, at must name an existing row or column.
  if (at < 0 || static_cast<std::uint32_t>(at) >= a.size(dimension))
    return set_error(st, kErrArrayBounds);
  ArrayShape shape;
  if (!changed_shape(st, a, dimension, std::int64_t{a.size(dimension)} - 1, shape)) return;
  // When removal leaves no elements, no position takes an old one, so reshape_array clears every
  // old element.
  auto source = shape.count == 0
                    ? std::function<std::int64_t(std::uint32_t)>([](std::uint32_t) { return -1; })
                    : shifted_source(shape, a, dimension, static_cast<std::uint32_t>(at), false);
  const std::uint32_t handle = a.handle();
  a.unlock();
  if (reshape_array(st, handle, shape, source)) return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// ArrayReverse, ArraySwapElements

void array_reverse(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  if (a.dimensions() == 0) return set_error(st, kErrArrayEmpty);
  // Dimension 0, the default, reverses the whole storage order.
  const std::int32_t dimension = call.argc >= 2 ? call.args[2].integer : 0;
  if (dimension < 0 || dimension > a.dimensions()) return set_error(st, kErrDimensionRange);
  ArrayElement* e = a.elements();
  if (dimension == 0 || a.dimensions() == 1) {
    std::reverse(e, e + a.count());
    return return_int(call, 1);
  }
  std::uint32_t sizes[kMaxDimensions];
  for (int d = 0; d < kMaxDimensions; ++d) sizes[d] = a.size(d);
  std::uint64_t strides[kMaxDimensions];
  strides_of(sizes, a.dimensions(), strides);
  const int d = dimension - 1;
  // Blocks of stride*n elements are reversed independently, swapping n slabs of stride elements
  // end for end. On a 2x3 array, dimension 2 gives stride 1 and n 3, so each row is reversed.
  // Dimension 1 gives stride 3 and n 2, so the two rows trade places.
  const std::uint64_t stride = strides[d], n = sizes[d], block = stride * n;
  for (std::uint64_t base = 0; base < a.count(); base += block)
    for (std::uint64_t k = 0; k < n / 2; ++k)
      for (std::uint64_t j = 0; j < stride; ++j)
        std::swap(e[base + k * stride + j], e[base + (n - 1 - k) * stride + j]);
  return_int(call, 1);
}

void array_swap_elements(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  if (a.dimensions() == 0) return set_error(st, kErrArrayEmpty);
  // Row-major offset from consecutive subscript arguments: on a 3x4 array, subscripts (1, 2) give
  // 1*4 + 2 = 6.
  auto position = [&](int first_arg) {
    std::int64_t p = 0;
    for (int d = 0; d < a.dimensions(); ++d) p = p * a.size(d) + call.args[first_arg + d].integer;
    return p;
  };
  // The first element's subscripts start at argument 2 and the second's at argument 7, whatever
  // the dimension count.
  const std::int64_t pa = position(2), pb = position(7);
  // Only the combined offsets are checked against the element count.
  if (pa < 0 || pb < 0 || pa >= a.count() || pb >= a.count()) return set_error(st, kErrArrayBounds);
  std::swap(a.elements()[pa], a.elements()[pb]);
  return_int(call, 1);
}

}  // namespace tav
