// The floating-point fault record: one process-wide word that the math library's error hook
// writes and that every built-in call takes afterwards.
#pragma once

namespace tav {

// Called by the math error hook: remembers the error number of a fault.
void record_fp_fault(int number);
// The pending fault's number (0 when none); the record is cleared.
int take_fp_fault();
// The fault that a math routine's result shows by itself, for a library that reports nothing
// through the hook: a NaN computed from numbers is a domain error (1341), an infinity computed
// from finite numbers a singularity (1344) when the routine met a pole, else an overflow
// (1342). 0 for a finite result.
int fault_of_result(double result, bool pole);

}  // namespace tav
