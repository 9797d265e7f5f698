// The binary buffer table's handle checks and the overflow-free range check of the family.
#include <gtest/gtest.h>

#include <climits>

#include "engine/values/binary_buffer_table.h"
#include "functions/data/binary_family.h"

namespace tav {
namespace {

TEST(BinaryBufferTable, HandlesNameOnlySlotsInUse) {
  BinaryBufferTable t;
  ASSERT_TRUE(t.allocate(0, 16));
  ASSERT_TRUE(t.allocate(kBinaryBufferSlots - 1, 0));
  EXPECT_NE(t.find(kBinaryHandleBase), nullptr);
  EXPECT_NE(t.find(kBinaryHandleBase + kBinaryBufferSlots - 1), nullptr);
  for (std::int64_t h : {std::int64_t{0}, std::int64_t{kBinaryHandleBase - 1},
                         std::int64_t{kBinaryHandleBase + 1},
                         std::int64_t{kBinaryHandleBase + kBinaryBufferSlots},
                         std::int64_t{INT_MIN}, std::int64_t{INT_MAX}})
    EXPECT_EQ(t.find(h), nullptr) << h;
  t.release(*t.find(kBinaryHandleBase));
  EXPECT_EQ(t.find(kBinaryHandleBase), nullptr) << "a freed buffer's handle";
  EXPECT_EQ(t.free_slot(), 0) << "the lowest free slot is taken first";
}

TEST(BinaryBufferTable, NewBuffersAreZeroFilled) {
  BinaryBufferTable t;
  ASSERT_TRUE(t.allocate(3, 4096));
  BinaryBuffer* b = t.at_slot(3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->eod, 0);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(b->data[i], 0) << i;
}

TEST(BinaryRanges, WithinNeverWraps) {
  struct Case {
    std::int64_t offset, count, limit;
    bool inside;
  } cases[] = {
      {0, 0, 0, true},          {0, 8, 8, true},          {8, 0, 8, true},
      {7, 2, 8, false},         {-1, 1, 8, false},        {0, -1, 8, false},
      {1, INT_MAX, 8, false},   {INT_MAX, INT_MAX, INT_MAX, false},
      {INT_MAX, 0, INT_MAX, true}, {9, 0, 8, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(within(c.offset, c.count, c.limit), c.inside)
        << c.offset << " + " << c.count << " within " << c.limit;
}

}  // namespace
}  // namespace tav
