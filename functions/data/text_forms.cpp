// Character layouts, case-insensitive comparison keys, arguments and results of the string
// functions in their ANSI and UTF-16 forms.
#include "functions/data/text_forms.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "engine/values/value.h"
#include "platform/text_services.h"

namespace tav {
namespace {

// Largest block the string memory hands out (VMalloc refuses anything larger).
constexpr std::uint64_t kMaxHeapBlock = 0x7FFF0000u;

}  // namespace

// Builds a table of character starts only when the code page has lead bytes and the text holds
// one. Each byte before the first lead byte is its own character. For "abLTc", where L is a lead
// byte and T its trail, first_lead is 2 and starts_ becomes {0,1,2,4,5}, so count() is 4.
template <>
CharText<char>::CharText(View text, bool by_units) : text_(text) {
  // Counting by bytes, or a code page without lead bytes, leaves starts_ empty, so every byte is
  // one character.
  if (by_units || !platform::ansi_has_lead_bytes()) return;
  std::size_t first_lead = 0;
  while (first_lead < text.size() &&
         !platform::is_lead_byte(static_cast<unsigned char>(text[first_lead])))
    ++first_lead;
  if (first_lead == text.size()) return;
  // The worst case is one entry per byte plus the closing entry.
  starts_.reserve(text.size() + 1);
  for (std::size_t i = 0; i < first_lead; ++i) starts_.push_back(i);
  // A lead byte at the very end has no trail byte and stands alone.
  for (std::size_t i = first_lead; i < text.size();) {
    starts_.push_back(i);
    // The trail byte is skipped without being tested, so a trail byte with a lead-byte value never
    // starts a pair of its own.
    bool pair = platform::is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    i += pair ? 2 : 1;
  }
  // The closing entry makes offset(count()) the text length, which chars() and key() rely on.
  starts_.push_back(text.size());
}

// With starts_ left empty, every UTF-16 code unit counts as one character.
template <>
CharText<char16_t>::CharText(View text, bool) : text_(text) {}

template <class Unit>
std::size_t CharText<Unit>::char_at_unit(std::size_t u) const {
  if (starts_.empty()) return u;
  // upper_bound finds the first start after u, and the entry before it is the character holding u.
  // With starts {0,1,2,4,5}, u = 3 lands on index 3, so character 2.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), u);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

template <class Unit>
KeyedText<Unit>::KeyedText(View text, bool ignore_case, bool by_units)
    : layout_(text, by_units), keys_(text) {
  if (!ignore_case) return;
  // `real` is laid out with by_units left false, so folding follows the true double-byte
  // characters even when layout_ counts bytes.
  folded_.assign(text);
  CharText<Unit> real(text);
  if (real.single_units()) {
    platform::upper_case(folded_.data(), folded_.size());
  } else {
    // A double-byte character is upper-cased as a two-byte string of its own.
    for (std::size_t i = 0; i < real.count(); ++i)
      platform::upper_case(folded_.data() + real.offset(i), real.offset(i + 1) - real.offset(i));
  }
  // keys_ is bound only after folded_ is filled, so it views the copy's final buffer. Copying is
  // deleted so this view cannot outlive its buffer.
  keys_ = folded_;
}

template <class Unit>
bool KeyedText<Unit>::equal_at(std::size_t i, const KeyedText& other, std::size_t j,
                               std::size_t n) const {
  // Both texts one unit per character: a single comparison of n units. Otherwise each character's
  // keys are compared whole, so keys of different lengths never match.
  if (layout_.single_units() && other.layout_.single_units()) return key(i, n) == other.key(j, n);
  for (std::size_t k = 0; k < n; ++k)
    if (key(i + k, 1) != other.key(j + k, 1)) return false;
  return true;
}

template class CharText<char>;
template class CharText<char16_t>;
template class KeyedText<char>;
template class KeyedText<char16_t>;

std::u16string_view wide_arg(const InterpreterState& st, const CallContext& call, int k) {
  return heap_wtext(st, call.args[k].wtext);
}

bool return_in_form(InterpreterState& st, CallContext& call, std::string_view text) {
  return return_text(st, call, text);
}

bool return_in_form(InterpreterState& st, CallContext& call, std::u16string_view text) {
  HeapOffset o = heap_store_wtext(st, text);
  if (!o) return false;
  call.result.kind = kind::kUnicode;
  call.result.wtext = o;
  return true;
}

bool return_last_in_form(InterpreterState& st, CallContext& call, std::string_view text) {
  // Reusing the offered block needs text.size() + 1 to fit the uint32 size. Without a spare block,
  // with too long a text, or when the block can't be had, the text is stored as a new value.
  HeapOffset o = call.spare && text.size() < kMaxHeapBlock
                     ? heap_block_for_rewrite(st, call.spare,
                                              static_cast<std::uint32_t>(text.size() + 1))
                     : 0;
  if (!o) return return_text(st, call, text);
  char* p = heap_ptr(st, o);
  // An empty view may carry no data to copy, but the terminator is written in every case.
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  call.result.kind = kind::kString;
  call.result.text = o;
  return true;
}

// A UTF-16 result never reuses the offered block.
bool return_last_in_form(InterpreterState& st, CallContext& call, std::u16string_view text) {
  return return_in_form(st, call, text);
}

template <class Unit>
ResultBlock<Unit>::ResultBlock(InterpreterState& st, std::uint64_t units, const CallContext* offer)
    : st_(st) {
  // A result that fits a block the string memory holds fits the string memory.
  if constexpr (sizeof(Unit) == 1) {
    // This bound keeps units + 1 within the uint32 request.
    if (offer && offer->spare && units < kMaxHeapBlock) {
      offset_ = heap_block_for_rewrite(st, offer->spare, static_cast<std::uint32_t>(units + 1));
      offered_ = offset_ != 0;
    }
  }
  if (offered_) {
    data_ = reinterpret_cast<Unit*>(heap_ptr(st, offset_));
    // The terminator follows the last of the `units` units, so the function fills exactly [0,
    // units).
    data_[units] = 0;
    return;
  }
  // On any failure offset_ stays 0, so ready() reports it, and result_fits has already raised
  // 3096.
  if (!result_fits<Unit>(st, units)) return;
  offset_ = VMalloc(st, static_cast<std::uint32_t>((units + 1) * sizeof(Unit)));
  if (!offset_) {
    set_error(st, kErrOutOfStrings);
    return;
  }
  data_ = reinterpret_cast<Unit*>(heap_ptr(st, offset_));
  data_[units] = 0;
}

template <class Unit>
ResultBlock<Unit>::~ResultBlock() {
  // The offered block belongs to the call, and give() clears offset_, so only an unhanded block of
  // this object's own is freed.
  if (offset_ && !offered_) VFree(st_, offset_);
}

template <class Unit>
void ResultBlock<Unit>::give(CallContext& call) {
  if constexpr (sizeof(Unit) == 1) {
    call.result.kind = kind::kString;
    call.result.text = offset_;
  } else {
    call.result.kind = kind::kUnicode;
    call.result.wtext = offset_;
  }
  // Clearing offset_ hands ownership to the call's result.
  offset_ = 0;
}

template class ResultBlock<char>;
template class ResultBlock<char16_t>;

bool result_fits(InterpreterState& st, std::uint64_t units, std::size_t unit_size) {
  // The limit is the smaller of the largest block and the heap's reserved size when one is known.
  // For example, 100 UTF-16 units need 202 bytes, which are checked against that limit.
  std::uint64_t limit = kMaxHeapBlock;
  if (st.heap_descriptor && st.heap_descriptor->reserved_size)
    limit = std::min<std::uint64_t>(limit, st.heap_descriptor->reserved_size);
  if ((units + 1) * unit_size <= limit) return true;
  set_error(st, kErrOutOfStrings);
  return false;
}

}  // namespace tav
