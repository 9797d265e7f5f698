// Calls that fail because their result would be too large must fail before they spend memory in
// proportion to their input. This program replaces the global allocation functions to note the
// largest single request made while a call runs.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/run/substitution.h"
#include "language_test_support.h"

namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void note_request(std::size_t n) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
  }
}

void* allocate(std::size_t n) {
  note_request(n);
  return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tav::test {
namespace {

constexpr std::size_t kBig = 1u << 20;      // the input: a text of a million characters
constexpr std::size_t kSmall = 64u << 10;   // what a failing call may request at most

class LargestAllocationTest : public LanguageFixture {
 protected:
  void SetUp() override {
    LanguageFixture::SetUp();
    std::uint16_t slot = create_var(st, "big", false);
    ASSERT_NE(slot, kNoSlot);
    ASSERT_TRUE(assign_var_text(st, slot, std::string(kBig, 'a')));
  }

  // The outcome of the line and the largest single request made while it ran.
  std::size_t largest_while(const std::function<void()>& call) {
    g_largest = 0;
    g_watching = true;
    call();
    g_watching = false;
    return g_largest;
  }
};

TEST_F(LargestAllocationTest, StrReplaceSizesItsResultBeforeHoldingAnyMatch) {
  // Each of the million characters becomes 80: far more than the string memory can hold.
  std::string result;
  std::size_t largest = largest_while(
      [&] { result = eval("StrReplace(big, \"a\", StrFill(\"b\", 80))"); });
  EXPECT_EQ(result, "error 3096");
  EXPECT_LT(largest, kSmall);
  // The same sizing builds a result that fits.
  EXPECT_EQ(eval("StrLen(StrReplace(big, \"aaaa\", \"b\"))"), "INT:262144");
}

struct SubstitutionCase {
  const char* line;
  int error;
};

TEST_F(LargestAllocationTest, SubstitutionMeasuresAValueBeforeCopyingIt) {
  std::uint16_t slot = create_var(st, "wide", false);
  ASSERT_NE(slot, kNoSlot);
  ASSERT_TRUE(assign_var_wtext(st, slot, std::u16string(kBig, u'w')));
  const SubstitutionCase cases[] = {
      {"x = %big%", 3101},
      {"x = %wide%", 3101},
      {"x = 1 %big% %wide% %big%", 3101},
      // An error found further on in the line is still the one reported.
      {"x = %big% %unclosed", 3048},
  };
  for (const SubstitutionCase& c : cases) {
    st.error = 0;
    std::string out;
    bool substituted = false;
    int error = 0;
    std::size_t largest =
        largest_while([&] { error = substitute_line(st, c.line, out, substituted); });
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_LT(largest, kSmall) << c.line;
  }
}

}  // namespace
}  // namespace tav::test
