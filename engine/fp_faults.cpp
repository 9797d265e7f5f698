// The floating-point fault record.
#include "engine/fp_faults.h"

#include <atomic>
#include <cmath>

namespace tav {
namespace {
constexpr int kErrDomain = 1341;
constexpr int kErrOverflow = 1342;
constexpr int kErrSingularity = 1344;
// One shared word: a later fault overwrites one not yet taken, and 0 means none.
std::atomic<int> g_fault{0};
}

void record_fp_fault(int number) { g_fault.store(number); }
// exchange reads and clears in one step, so each fault is taken once.
int take_fp_fault() { return g_fault.exchange(0); }

int fault_of_result(double result, bool pole) {
  if (std::isnan(result)) return kErrDomain;
  if (std::isinf(result)) return pole ? kErrSingularity : kErrOverflow;
  return 0;
}

}  // namespace tav
