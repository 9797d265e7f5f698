// The floating-point fault record.
#include "engine/fp_faults.h"

#include <atomic>

namespace tav {
namespace {
std::atomic<int> g_fault{0};
}

void record_fp_fault(int number) { g_fault.store(number); }
int take_fp_fault() { return g_fault.exchange(0); }

}  // namespace tav
