// What the array functions share: reaching the array of an argument, storing accepted values,
// element texts, and reshaping a record in place. The handlers live in the array_*.cpp files;
// array_creation.cpp registers them all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/values/array_record.h"
#include "engine/calls/builtins.h"

namespace tav {

inline constexpr int kErrNotAnArray = 1641;
inline constexpr int kErrArrayNeedsDimensions = 1632;
inline constexpr int kErrBadDimensionCount = 1805;
inline constexpr int kErrInvalidValueKind = 1671;

// The array record of argument k, locked while the object lives. 1641 when the argument is no
// ARRAY value, 1637 when the record cannot be reached.
class ArrayArg {
 public:
  ArrayArg(InterpreterState& st, const CallContext& call, int k);
  explicit operator bool() const { return view_ && view_->header(); }
  std::uint32_t handle() const { return handle_; }
  ArrayHeader& header() const { return *view_->header(); }
  ArrayElement* elements() const { return view_->elements(); }
  int dimensions() const { return header().dimensions; }
  std::uint32_t count() const { return header().element_count; }
  std::uint32_t size(int d) const { return header().sizes[d]; }
  // Lets go of the lock before the record is reshaped.
  void unlock() { view_.reset(); }

 private:
  std::uint32_t handle_ = 0;
  std::unique_ptr<ArrayView> view_;
};

// Whether argument k is an array (1641 otherwise).
bool is_array_arg(InterpreterState& st, const CallContext& call, int k);

// 1710 for the empty array, 1805 for more dimensions than `most`.
bool dimensions_within(InterpreterState& st, const ArrayArg& a, int most);

// A value as ArrInitialize and ArrayInsert store it: INT when it carries an integer, else FLOAT
// when it carries a float, else a copy of its text in its own form; 1671 for anything else.
class AcceptedValue {
 public:
  bool accept(InterpreterState& st, const Value& v);
  // Stores a copy into an element (3096 when the text cannot be copied).
  bool store(InterpreterState& st, ArrayElement& e) const;

 private:
  std::uint32_t kind_ = 0;
  std::int32_t integer_ = 0;
  double real_ = 0;
  std::string ansi_;
  std::u16string wide_;
};

// The text of an initialised element; false (without an error) when it has none.
bool element_ansi(InterpreterState& st, const ArrayElement& e, std::string& out);
bool element_utf16(InterpreterState& st, const ArrayElement& e, std::u16string& out);

// A value that looks at an element without owning what it holds.
Value element_view(const ArrayElement& e);

// Gives the record of `handle` a new shape in place, so every holder sees it: new element i takes
// old element `source(i)` (-1: none, it starts uninitialised); old elements taken by no one are
// released. 1631 when the memory cannot be had, the array then unchanged.
bool reshape_array(InterpreterState& st, std::uint32_t handle, const ArrayShape& shape,
                   const std::function<std::int64_t(std::uint32_t)>& source);

// Subscripts of storage position p of a shape, and back.
void position_subscripts(const ArrayHeader& h, std::uint32_t p, std::uint32_t* subs);

// Handlers, by file.
void arr_dimension(InterpreterState& st, CallContext& call);
void arr_info(InterpreterState& st, CallContext& call);
void arr_initialize(InterpreterState& st, CallContext& call);
void array_redim(InterpreterState& st, CallContext& call);
void array_insert(InterpreterState& st, CallContext& call);
void array_remove(InterpreterState& st, CallContext& call);
void array_reverse(InterpreterState& st, CallContext& call);
void array_swap_elements(InterpreterState& st, CallContext& call);
void array_locate(InterpreterState& st, CallContext& call);
void array_search(InterpreterState& st, CallContext& call);
void array_sort(InterpreterState& st, CallContext& call);
void array_from_str(InterpreterState& st, CallContext& call);
void array_to_str(InterpreterState& st, CallContext& call);
void array_itemize(InterpreterState& st, CallContext& call);
void arrayize(InterpreterState& st, CallContext& call);
void array_file_get(InterpreterState& st, CallContext& call);
void array_file_get_csv(InterpreterState& st, CallContext& call);
void array_file_put(InterpreterState& st, CallContext& call);
void array_file_put_csv(InterpreterState& st, CallContext& call);

}  // namespace tav
