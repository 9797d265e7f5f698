// The merge sort of the list and array functions: order, stability, and safety with a
// comparison that is not a strict weak order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "functions/data/stable_sort.h"

namespace tav {
namespace {

using Keyed = std::pair<int, int>;  // key, original position

TEST(MergeSort, AgreesWithStableSortAcrossSizes) {
  std::mt19937 rng(12345);
  for (std::size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 100u, 1000u, 4097u}) {
    std::vector<Keyed> items;
    for (std::size_t i = 0; i < n; ++i) items.emplace_back(static_cast<int>(rng() % 20), i);
    std::vector<Keyed> expected = items;
    auto by_key = [](const Keyed& a, const Keyed& b) { return a.first < b.first; };
    std::stable_sort(expected.begin(), expected.end(), by_key);
    ASSERT_TRUE(merge_sort(items.data(), items.size(), by_key));
    EXPECT_EQ(items, expected) << "n = " << n;
  }
}

TEST(MergeSort, DescendingKeepsEqualKeysInOrder) {
  std::vector<Keyed> items = {{1, 0}, {3, 1}, {1, 2}, {3, 3}, {2, 4}};
  ASSERT_TRUE(merge_sort(items.data(), items.size(),
                         [](const Keyed& a, const Keyed& b) { return a.first > b.first; }));
  std::vector<Keyed> expected = {{3, 1}, {3, 3}, {2, 4}, {1, 0}, {1, 2}};
  EXPECT_EQ(items, expected);
}

TEST(MergeSort, InconsistentComparisonKeepsEveryElement) {
  // "Rock, paper, scissors": no order exists; the sort must still only permute.
  std::mt19937 rng(7);
  std::vector<int> items;
  for (int i = 0; i < 5000; ++i) items.push_back(static_cast<int>(rng() % 3));
  std::vector<int> before = items;
  ASSERT_TRUE(
      merge_sort(items.data(), items.size(), [](int a, int b) { return (a + 1) % 3 == b; }));
  std::sort(before.begin(), before.end());
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, before);
}

}  // namespace
}  // namespace tav
