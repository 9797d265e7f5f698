// The string heap: block layout, split and merge, growth by commit, damage reports.
#include <cstring>
#include <map>
#include <random>

#include "engine/values/string_heap.h"
#include "test_support.h"

namespace tav::test {
namespace {

class StringHeapTest : public EngineFixture {
 protected:
  std::uint32_t word(std::uint32_t off) const {
    std::uint32_t v;
    std::memcpy(&v, base + off, 4);
    return v;
  }
  void poke(std::uint32_t off, std::uint32_t v) { std::memcpy(base + off, &v, 4); }

  struct Walk {
    int used = 0, free = 0;
    std::uint32_t free_bytes = 0;
    bool ok = true;
  };
  // Walks every block from the first to the end sentinel and the free list, and checks that both
  // agree: tags at both ends, no two free neighbours, every free block listed once.
  Walk walk() const {
    Walk w;
    std::map<std::uint32_t, std::uint32_t> free_blocks;
    std::uint32_t b = kHeapFirstBlock;
    bool previous_free = false;
    while (b < st.heap_end) {
      std::uint32_t tag = word(b), size = word(b + 4);
      if (size < kHeapMinBlock || b + size > st.heap_end || word(b + size - 4) != tag) {
        w.ok = false;
        return w;
      }
      if (tag == kTagFree) {
        if (previous_free || word(b + size - 8) != size) w.ok = false;
        free_blocks[b] = size;
        ++w.free;
        w.free_bytes += size;
      } else if (tag == kTagUsed) {
        ++w.used;
      } else {
        w.ok = false;
        return w;
      }
      previous_free = tag == kTagFree;
      b += size;
    }
    if (b != st.heap_end || word(st.heap_end) != kTagUsed) w.ok = false;
    std::size_t listed = 0;
    std::uint32_t prev = 0;
    for (std::uint32_t f = word(8); f != 0; f = word(f + 8)) {
      if (!free_blocks.count(f) || word(f + 12) != prev || ++listed > free_blocks.size()) {
        w.ok = false;
        return w;
      }
      prev = f;
    }
    if (listed != free_blocks.size() || word(12) != prev) w.ok = false;
    return w;
  }
  std::uint32_t block_size(HeapOffset payload) const { return word(payload - 4); }
};

TEST_F(StringHeapTest, EmptyHeapLayout) {
  EXPECT_EQ(std::memcmp(base, "5678", 4), 0);
  EXPECT_EQ(std::memcmp(base + 16, "56785678", 8), 0);
  EXPECT_EQ(std::memcmp(base + 36, "5678", 4), 0);
  EXPECT_EQ(word(8), 40u);
  EXPECT_EQ(word(12), 40u);
  EXPECT_EQ(word(28), 40u);
  EXPECT_EQ(std::memcmp(base + 40, "QRST", 4), 0);
  Walk w = walk();
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.free, 1);
  EXPECT_EQ(w.used, 0);
}

TEST_F(StringHeapTest, BlockSizesFollowTheRoundingRule) {
  struct Case {
    std::uint32_t n, size;
  } cases[] = {{0, 28}, {1, 28}, {13, 28}, {14, 28}, {16, 28}, {17, 32}, {100, 112}, {1000, 1012}};
  for (const Case& c : cases) {
    HeapOffset o = VMalloc(st, c.n);
    ASSERT_NE(o, 0u) << c.n;
    EXPECT_EQ(block_size(o), c.size) << "n=" << c.n;
    EXPECT_EQ(word(o - 8), kTagUsed);
    EXPECT_EQ(word(o - 8 + c.size - 4), kTagUsed);
    EXPECT_GE(heap_block_capacity(st, o), c.n);
  }
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringHeapTest, AdjacentBlocksMergeInEitherOrder) {
  for (bool lower_first : {true, false}) {
    Walk before = walk();
    HeapOffset a = VMalloc(st, 40);
    HeapOffset b = VMalloc(st, 40);
    HeapOffset guard = VMalloc(st, 40);  // keeps b from touching the big free block
    ASSERT_TRUE(a && b && guard);
    // Blocks are cut from the high end of the free block: b lies just below a.
    ASSERT_EQ(b - 8 + block_size(b), a - 8);
    VFree(st, lower_first ? b : a);
    VFree(st, lower_first ? a : b);
    Walk w = walk();
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.free, 2) << "the two blocks became one free block beside the guard";
    VFree(st, guard);
    w = walk();
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.free, before.free);
    EXPECT_EQ(w.free_bytes, before.free_bytes);
  }
}

TEST_F(StringHeapTest, SmallRemainderIsNotSplit) {
  std::uint32_t whole = walk().free_bytes;
  HeapOffset o = VMalloc(st, whole - 12 - 20);  // leaves less than a minimal block
  ASSERT_NE(o, 0u);
  Walk w = walk();
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.free, 0);
  EXPECT_EQ(block_size(o), whole);
}

TEST_F(StringHeapTest, GrowsByCommittingMoreOfTheRange) {
  std::uint32_t old_committed = descriptor.committed_size;
  std::uint32_t old_end = st.heap_end;
  HeapOffset big = VMalloc(st, 200 * 1024);
  ASSERT_NE(big, 0u);
  EXPECT_GT(descriptor.committed_size, old_committed + 200 * 1024);
  EXPECT_EQ(descriptor.committed_size % platform::page_size(), 0u);
  EXPECT_GT(st.heap_end, old_end);
  std::memset(heap_ptr(st, big), 'x', 200 * 1024);
  EXPECT_TRUE(walk().ok);
  VFree(st, big);
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringHeapTest, FailsQuietlyWhenTheReservationIsExhausted) {
  descriptor.reserved_size = descriptor.committed_size;  // nothing more may be committed
  EXPECT_EQ(VMalloc(st, 1 << 20), 0u);
  EXPECT_FALSE(st.has_suppressed_box) << "running out of memory shows no box";
  EXPECT_NE(VMalloc(st, 100), 0u);
  EXPECT_EQ(heap_store_text(st, std::string(1 << 20, 'a')), 0u);
  EXPECT_EQ(st.error, 3096);
}

TEST_F(StringHeapTest, DamagedLowerTagIsReportedAndTheBlockKept) {
  HeapOffset a = VMalloc(st, 40);
  HeapOffset b = VMalloc(st, 40);
  (void)a;
  // b lies below a; damage the end tag of the block below b by allocating one more first.
  HeapOffset c = VMalloc(st, 40);  // c lies below b
  poke(c - 8 + block_size(c) - 4, 0x41414141);
  VFree(st, b);
  EXPECT_TRUE(st.has_suppressed_box);
  EXPECT_EQ(st.last_suppressed_caption, "INTERNAL DYNALLOC ERROR");
  EXPECT_EQ(st.last_suppressed_text, "Tag Overwrite 1");
  EXPECT_EQ(word(b - 8), kTagUsed) << "a damaged neighbour leaves the block allocated";
}

TEST_F(StringHeapTest, DamagedUpperTagIsReported) {
  HeapOffset a = VMalloc(st, 40);
  HeapOffset b = VMalloc(st, 40);  // b lies just below a
  poke(a - 8, 0x41414141);
  VFree(st, b);
  EXPECT_EQ(st.last_suppressed_text, "Tag Overwrite 2");
  EXPECT_EQ(word(b - 8), kTagUsed);
}

TEST_F(StringHeapTest, FreeingGarbageOffsetsNeverTouchesMemoryOutsideTheHeap) {
  for (HeapOffset bogus : {HeapOffset{1}, HeapOffset{44}, HeapOffset{st.heap_end + 8},
                           HeapOffset{0xFFFFFFF0u}}) {
    st.has_suppressed_box = false;
    VFree(st, bogus);
    EXPECT_TRUE(st.has_suppressed_box) << bogus;
  }
  HeapOffset a = VMalloc(st, 10);
  VFree(st, a);
  st.has_suppressed_box = false;
  VFree(st, a);  // a second free finds a free tag, not a used one
  EXPECT_TRUE(st.has_suppressed_box);
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringHeapTest, RandomAllocAndFreeKeepsTheHeapConsistentAndTheDataIntact) {
  std::mt19937 rng(12345);
  std::map<HeapOffset, std::pair<std::uint32_t, char>> live;
  for (int step = 0; step < 4000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      std::uint32_t n = rng() % 3000;
      HeapOffset o = VMalloc(st, n);
      ASSERT_NE(o, 0u);
      char fill = static_cast<char>('a' + step % 26);
      std::memset(heap_ptr(st, o), fill, n);
      live[o] = {n, fill};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      for (std::uint32_t i = 0; i < it->second.first; ++i)
        ASSERT_EQ(heap_ptr(st, it->first)[i], it->second.second);
      VFree(st, it->first);
      live.erase(it);
    }
    if (step % 250 == 0) {
      ASSERT_TRUE(walk().ok) << "step " << step;
    }
  }
  for (auto& [o, info] : live) VFree(st, o);
  Walk w = walk();
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.used, 0);
  EXPECT_EQ(w.free, 1) << "everything merged back into one block";
  EXPECT_FALSE(st.has_suppressed_box);
}

// ---- growing a text in place --------------------------------------------------------------

class StringAppendTest : public StringHeapTest {
 protected:
  std::string text(HeapOffset o) const { return std::string(heap_text(st, o)); }
};

TEST_F(StringAppendTest, StaysInItsBlockWhileThereIsRoom) {
  HeapOffset o = VMalloc(st, 100);
  std::memcpy(heap_ptr(st, o), "abc", 4);
  EXPECT_EQ(heap_append_text(st, o, "def"), o);
  EXPECT_EQ(heap_append_text(st, o, std::string(93, 'g')), o) << "exactly fills the payload";
  EXPECT_EQ(text(o), "abcdef" + std::string(93, 'g'));
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringAppendTest, TakesInTheFreeBlockAbove) {
  HeapOffset above = VMalloc(st, 1000);  // blocks are cut from the top, so later ones lie below
  HeapOffset o = heap_store_text(st, "start");
  HeapOffset below = heap_store_text(st, "below");
  ASSERT_EQ(o - 8 + block_size(o), above - 8) << "the block above is the first one";
  VFree(st, above);
  std::uint32_t old_size = block_size(o);
  std::string tail(60, 't');
  EXPECT_EQ(heap_append_text(st, o, tail), o);
  EXPECT_EQ(text(o), "start" + tail);
  EXPECT_GE(block_size(o), old_size + old_size / 2) << "takes half as much again";
  Walk w = walk();
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.used, 2);
  EXPECT_EQ(w.free, 2) << "the rest of the block above stays free";
  EXPECT_EQ(text(below), "below");
  // Up to the whole of the free block above, and not one byte more.
  std::uint32_t room = block_size(o) + word(o - 8 + block_size(o) + 4) - 12;
  std::string fill(room - 1 - text(o).size(), 'f');
  EXPECT_EQ(heap_append_text(st, o, fill), o);
  EXPECT_EQ(walk().free, 1);
  HeapOffset moved = heap_append_text(st, o, "x");
  EXPECT_NE(moved, o);
  VFree(st, o);
  EXPECT_EQ(text(moved), "start" + tail + fill + "x");
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringAppendTest, MovesToABlockHalfAsLargeAgainWhenTheBlockAboveIsUsed) {
  HeapOffset above = heap_store_text(st, "above");
  HeapOffset o = heap_store_text(st, std::string(200, 'a'));
  std::uint32_t old_capacity = heap_block_capacity(st, o);
  HeapOffset moved = heap_append_text(st, o, std::string(old_capacity, 'b'));
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, o);
  EXPECT_EQ(text(o), std::string(200, 'a')) << "the old block is left as it was";
  EXPECT_EQ(text(moved), std::string(200, 'a') + std::string(old_capacity, 'b'));
  // A full block: the new one is half as large again, not just as large as the text needs.
  HeapOffset small = heap_store_text(st, std::string(203, 'a'));
  std::uint32_t small_capacity = heap_block_capacity(st, small);
  ASSERT_EQ(small_capacity, 204u);
  HeapOffset roomy = heap_append_text(st, small, "b");
  EXPECT_NE(roomy, small);
  EXPECT_GE(heap_block_capacity(st, roomy), small_capacity + small_capacity / 2);
  for (HeapOffset x : {o, small}) VFree(st, x);
  EXPECT_EQ(text(above), "above");
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringAppendTest, ALongTextBuiltByAppendsMovesOnlyAFewTimes) {
  HeapOffset s = heap_store_text(st, "");
  std::string expected;
  int moves = 0;
  for (int i = 0; i < 3000; ++i) {
    // A temporary of each pass lies beside the text for a while, as an operand would.
    std::string made(40 + i % 30, static_cast<char>('a' + i % 26));
    HeapOffset piece = heap_store_text(st, made);
    HeapOffset grown = heap_append_text(st, s, heap_text(st, piece));
    ASSERT_NE(grown, 0u);
    expected += heap_text(st, piece);
    if (grown != s) {
      ++moves;
      VFree(st, s);
      s = grown;
    }
    VFree(st, piece);
    if (i % 500 == 0) {
      ASSERT_TRUE(walk().ok) << "pass " << i;
    }
  }
  EXPECT_EQ(text(s), expected);
  EXPECT_LE(moves, 30) << "a copy of the whole text on every append is quadratic";
  VFree(st, s);
  Walk w = walk();
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.used, 0);
  EXPECT_FALSE(st.has_suppressed_box);
}

TEST_F(StringAppendTest, AFreedBlockIsMeasuredAgainWhenItsOffsetComesBack) {
  HeapOffset o = heap_store_text(st, std::string(40, 'a'));
  heap_store_text(st, "guard");  // o's neighbours stay used, so its block comes back whole
  ASSERT_NE(VMalloc(st, walk().free_bytes - 12), 0u);
  ASSERT_EQ(heap_append_text(st, o, "bc"), o);
  VFree(st, o);
  std::string shorter(38, 's');
  HeapOffset again = heap_store_text(st, shorter);
  ASSERT_EQ(again, o) << "the same block comes back";
  EXPECT_EQ(heap_append_text(st, again, "!"), again);
  EXPECT_EQ(text(again), shorter + "!") << "the old text's length must not be used";
}

TEST_F(StringAppendTest, ABlockIsOfferedForRewritingOnlyWhenItFitsTheNewText) {
  HeapOffset o = VMalloc(st, 100);  // 100 bytes of payload
  std::memcpy(heap_ptr(st, o), "abc", 4);
  ASSERT_EQ(heap_append_text(st, o, "def"), o);
  struct Case {
    std::uint32_t bytes;
    bool offered;
  };
  // Room for the text, and no more than twice the text and two smallest payloads beyond it.
  for (Case c : {Case{101, false}, Case{100, true}, Case{24, true}, Case{23, true},
                 Case{22, false}, Case{1, false}, Case{0, false}})
    EXPECT_EQ(heap_block_for_rewrite(st, o, c.bytes), c.offered ? o : 0u) << c.bytes;
  EXPECT_EQ(heap_block_for_rewrite(st, 0, 10), 0u);
  // The text written over it is shorter than the one appended to: an append measures it again.
  ASSERT_EQ(heap_block_for_rewrite(st, o, 60), o);
  std::memcpy(heap_ptr(st, o), "xy", 3);
  EXPECT_EQ(heap_append_text(st, o, "!"), o);
  EXPECT_EQ(text(o), "xy!");
  // A block with a damaged end tag is left to VFree, which reports it.
  HeapOffset damaged = VMalloc(st, 40);
  poke(damaged - 8 + word(damaged - 4) - 4, 0);
  EXPECT_EQ(heap_block_for_rewrite(st, damaged, 10), 0u);
  EXPECT_FALSE(st.has_suppressed_box);
}

TEST_F(StringAppendTest, FailureLeavesTheTextAndTheHeapAsTheyWere) {
  HeapOffset above = heap_store_text(st, "above");
  HeapOffset o = heap_store_text(st, "keep");
  descriptor.reserved_size = descriptor.committed_size;  // nothing more may be committed
  EXPECT_EQ(heap_append_text(st, o, std::string(1 << 20, 'x')), 0u);
  EXPECT_EQ(st.error, 3096);
  EXPECT_EQ(text(o), "keep");
  EXPECT_EQ(text(above), "above");
  EXPECT_TRUE(walk().ok);
}

TEST_F(StringAppendTest, JoinedTextsAndTheEmptyOffset) {
  HeapOffset j = heap_store_joined(st, "ab", "cd");
  EXPECT_EQ(text(j), "abcd");
  EXPECT_EQ(text(heap_store_joined(st, "", "")), "");
  HeapOffset fresh = heap_append_text(st, 0, "new");
  EXPECT_EQ(text(fresh), "new");
  EXPECT_TRUE(walk().ok);
}

}  // namespace
}  // namespace tav::test
