// The fault record's classes, as the Windows math error hook maps them, and the watch that
// reads the same faults from results, errno and the status flags elsewhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "engine/run/fp_faults.h"

namespace tav {
namespace {

TEST(FpFaultsTest, EachLibraryClassHasItsErrorAndReturnedValue) {
  struct Case {
    int fault_class;
    int error;
    double returned;
  } cases[] = {
      {1, 1341, 1.0}, {2, 1344, 1.0}, {3, 1342, 1.0}, {4, 0, 0.0},
      {5, 1345, 1.0}, {6, 1343, 1.0}, {0, 1347, 1.0}, {7, 1347, 1.0},
  };
  for (const Case& c : cases) {
    double returned = -5.0;
    EXPECT_EQ(fault_of_class(c.fault_class, returned), c.error) << "class " << c.fault_class;
    EXPECT_EQ(returned, c.returned) << "class " << c.fault_class;
  }
}

TEST(FpFaultsTest, RecordIsTakenOnce) {
  record_fp_fault(1343);
  EXPECT_EQ(take_fp_fault(), 1343);
  EXPECT_EQ(take_fp_fault(), 0);
}

TEST(FpFaultsTest, WatchReadsTheFaultOfACall) {
  volatile double minus_one = -1.0, zero = 0.0, big = 1000.0, small = -1000.0, four = 4.0;
  MathCallWatch watch;
  watch.begin();
  EXPECT_EQ(watch.fault(std::sqrt(minus_one), false), kErrFpDomain);
  watch.begin();
  EXPECT_EQ(watch.fault(std::log(zero), true), kErrFpSingularity);
  watch.begin();
  EXPECT_EQ(watch.fault(std::exp(big), false), kErrFpOverflow);
  watch.begin();
  EXPECT_EQ(watch.fault(std::exp(small), false), 0);  // underflow is no fault
  watch.begin();
  EXPECT_EQ(watch.fault(std::sqrt(four), false), 0);
}

TEST(FpFaultsTest, WatchPrefersTheRecordedFaultAndClearsAnOldOne) {
  MathCallWatch watch;
  record_fp_fault(1345);
  watch.begin();  // a fault pending from before the call is not the call's
  EXPECT_EQ(watch.fault(2.0, false), 0);
  watch.begin();
  record_fp_fault(1343);  // as the hook would during the call
  EXPECT_EQ(watch.fault(2.0, false), 1343);
  EXPECT_EQ(take_fp_fault(), 0);
}

TEST(FpFaultsTest, AFaultAtAPoleIsASingularityWhateverTheLibraryCalledIt) {
  MathCallWatch watch;
  watch.begin();
  record_fp_fault(kErrFpOverflow);
  EXPECT_EQ(watch.fault(-HUGE_VAL, true), kErrFpSingularity);
  watch.begin();
  record_fp_fault(kErrFpOverflow);
  EXPECT_EQ(watch.fault(HUGE_VAL, false), kErrFpOverflow);
}

}  // namespace
}  // namespace tav
