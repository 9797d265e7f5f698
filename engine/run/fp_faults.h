// The floating-point fault record: one process-wide word that the math library's error hook
// writes and that every built-in call takes afterwards.
#pragma once

namespace tav {

inline constexpr int kErrFpDomain = 1341;
inline constexpr int kErrFpOverflow = 1342;
inline constexpr int kErrFpPartialLoss = 1343;
inline constexpr int kErrFpSingularity = 1344;
inline constexpr int kErrFpTotalLoss = 1345;
inline constexpr int kErrFpUndocumented = 1347;

// Called by the math error hook: remembers the error number of a fault.
void record_fp_fault(int number);
// The pending fault's number (0 when none); the record is cleared.
int take_fp_fault();
// The fault that a math routine's result shows by itself, for a library that reports nothing
// through the hook: a NaN computed from numbers is a domain error (1341), an infinity computed
// from finite numbers a singularity (1344) when the routine met a pole, else an overflow
// (1342). 0 for a finite result.
int fault_of_result(double result, bool pole);

// The error number and returned value the hook gives a fault of library class `fault_class`
// (1 domain, 2 singularity, 3 overflow, 4 underflow, 5 total and 6 partial loss of
// significance; anything else is undocumented). Underflow records nothing.
int fault_of_class(int fault_class, double& returned);

// Installs the hook into the C runtime where it has one (Windows); elsewhere the faults are read
// from the results, errno and the floating-point status flags (see watch_math_call).
void install_math_error_hook();

// One call of a math routine watched for faults: begin() clears the record, errno and the
// status flags; fault() is then the fault the hook recorded, else the one that errno, the flags
// or the result show, so that every build reports the same numbers. Any fault at a `pole` of the
// routine is a singularity. An underflow is no fault.
struct MathCallWatch {
  void begin();
  int fault(double result, bool pole);
};

}  // namespace tav
