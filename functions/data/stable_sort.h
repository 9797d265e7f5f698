// The sort of the list and array functions: a bottom-up merge sort. It keeps equal elements in
// their order, takes O(n log n) comparisons whatever the input, and never recurses, so neither
// time nor stack depth depends on how the data is arranged.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace tav {

// Sorts items[0..n) so that `before(b, a)` is false for every a before b. `before` need not be a
// strict weak order (script comparisons mixing numbers and texts are not): every merge step only
// reads inside its two runs, so an inconsistent comparison gives some order, never a fault.
// False, with the items untouched, when the work buffer cannot be had.
template <class T, class Before>
bool merge_sort(T* items, std::size_t n, Before before) {
  if (n < 2) return true;
  std::unique_ptr<T[]> buffer(new (std::nothrow) T[n]);
  if (!buffer) return false;
  // Short runs are put in order by insertion first: fewer passes over the whole array.
  constexpr std::size_t kRun = 16;
  for (std::size_t lo = 0; lo < n; lo += kRun) {
    std::size_t hi = lo + kRun < n ? lo + kRun : n;
    for (std::size_t i = lo + 1; i < hi; ++i) {
      T moving = std::move(items[i]);
      std::size_t j = i;
      while (j > lo && before(moving, items[j - 1])) {
        items[j] = std::move(items[j - 1]);
        --j;
      }
      items[j] = std::move(moving);
    }
  }
  T* from = items;
  T* to = buffer.get();
  for (std::size_t width = kRun; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      std::size_t mid = lo + width < n ? lo + width : n;
      std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      std::size_t a = lo, b = mid, k = lo;
      // Taking from the right run only when it is strictly first keeps equal items in order.
      while (a < mid && b < hi)
        to[k++] = before(from[b], from[a]) ? std::move(from[b++]) : std::move(from[a++]);
      while (a < mid) to[k++] = std::move(from[a++]);
      while (b < hi) to[k++] = std::move(from[b++]);
    }
    std::swap(from, to);
  }
  if (from != items)
    for (std::size_t i = 0; i < n; ++i) items[i] = std::move(from[i]);
  return true;
}

}  // namespace tav
