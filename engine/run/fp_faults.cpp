// The floating-point fault record, the math error hook that fills it on Windows and the reading
// of errno and the status flags that fills it the same way elsewhere.
#include "engine/run/fp_faults.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>

#ifdef _WIN32
#include <math.h>
#endif

namespace tav {
namespace {
constexpr int kClassDomain = 1;
constexpr int kClassSingularity = 2;
constexpr int kClassOverflow = 3;
constexpr int kClassUnderflow = 4;
constexpr int kClassTotalLoss = 5;
constexpr int kClassPartialLoss = 6;
std::atomic<int> g_fault{0};

#ifdef _WIN32
// The runtime lets the hook choose the value its routine returns; answering non-zero tells it
// the fault is handled, so it raises nothing of its own.
int __cdecl math_error_hook(struct _exception* e) {
  double returned = 1.0;
  int number = fault_of_class(e->type, returned);
  if (number) record_fp_fault(number);
  e->retval = returned;
  return 1;
}
#endif
}  // namespace

void record_fp_fault(int number) { g_fault.store(number); }
int take_fp_fault() { return g_fault.exchange(0); }

int fault_of_result(double result, bool pole) {
  if (std::isnan(result)) return kErrFpDomain;
  if (std::isinf(result)) return pole ? kErrFpSingularity : kErrFpOverflow;
  return 0;
}

int fault_of_class(int fault_class, double& returned) {
  returned = 1.0;
  switch (fault_class) {
    case kClassDomain: return kErrFpDomain;
    case kClassSingularity: return kErrFpSingularity;
    case kClassOverflow: return kErrFpOverflow;
    case kClassUnderflow: returned = 0.0; return 0;
    case kClassTotalLoss: return kErrFpTotalLoss;
    case kClassPartialLoss: return kErrFpPartialLoss;
    default: return kErrFpUndocumented;
  }
}

void install_math_error_hook() {
#ifdef _WIN32
  __setusermatherr(math_error_hook);
#endif
}

void MathCallWatch::begin() {
  take_fp_fault();
  errno = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
}

int MathCallWatch::fault(double result, bool pole) {
  if (int recorded = take_fp_fault()) {
    // Libraries name the fault at a pole differently (some call log(0) an overflow); the
    // argument decides, so that every build reports the same number.
    return pole ? kErrFpSingularity : recorded;
  }
  // The flags are read before anything else can touch them; errno backs them up for a library
  // that sets only errno, and the result itself for one that sets neither.
  int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if ((flags & FE_INVALID) || errno == EDOM || std::isnan(result)) return kErrFpDomain;
  if (flags & FE_DIVBYZERO) return kErrFpSingularity;
  if ((flags & FE_OVERFLOW) || std::isinf(result)) return pole ? kErrFpSingularity : kErrFpOverflow;
  // ERANGE with a finite result is an underflow, which is no fault.
  return 0;
}

}  // namespace tav
