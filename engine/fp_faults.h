// The floating-point fault record: one process-wide word that the math library's error hook
// writes and that every built-in call takes afterwards.
#pragma once

namespace tav {

// Called by the math error hook: remembers the error number of a fault.
void record_fp_fault(int number);
// The pending fault's number (0 when none); the record is cleared.
int take_fp_fault();

}  // namespace tav
