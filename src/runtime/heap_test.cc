#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kelpie::rt {
namespace {

class Heap : public ::testing::Test {
 protected:
  void SetUp() override { heap_init(region_ + 1, region_ + sizeof region_); }
  bool inside(void* p, std::size_t n) const {
    auto* c = static_cast<char*>(p);
    return c >= region_ && c + n <= region_ + sizeof region_;
  }
  alignas(8) char region_[1024];
};

TEST_F(Heap, HandsOutAlignedBlocksThatDoNotOverlap) {
  void* blocks[10];
  for (std::size_t i = 0; i < 10; ++i) {
    blocks[i] = heap_allocate(i * 7);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 8, 0u);
    EXPECT_TRUE(inside(blocks[i], i * 7));
    std::memset(blocks[i], static_cast<int>(i), i * 7);
  }
  for (std::size_t i = 0; i < 10; ++i)
    for (std::size_t k = 0; k < i * 7; ++k)
      ASSERT_EQ(static_cast<char*>(blocks[i])[k], static_cast<char>(i));
}

TEST_F(Heap, ReusesFreedBlocksAndJoinsNeighbours) {
  void* a = heap_allocate(100);
  void* b = heap_allocate(100);
  void* c = heap_allocate(100);
  heap_free(a);
  EXPECT_EQ(heap_allocate(50), a);  // a first fit, split
  heap_free(a);
  heap_free(b);
  void* joined = heap_allocate(200);  // a and b together
  EXPECT_EQ(joined, a);
  heap_free(joined);
  heap_free(c);
  heap_free(nullptr);
  // Everything free again: the whole heap is one block.
  std::size_t untouched = heap_untouched();
  void* all = heap_allocate(untouched - 8);
  EXPECT_EQ(all, a);
}

TEST_F(Heap, AFreeBlockPassedOverStaysFoundLater) {
  void* a = heap_allocate(16);
  void* b = heap_allocate(16);
  void* c = heap_allocate(16);
  ASSERT_NE(heap_allocate(16), nullptr);  // c is not the last block
  heap_free(a);
  heap_free(c);
  void* big = heap_allocate(100);  // fits neither a nor c
  EXPECT_NE(big, a);
  EXPECT_NE(big, c);
  EXPECT_EQ(heap_allocate(16), a);  // the lowest free block first
  EXPECT_EQ(heap_allocate(16), c);
  heap_free(b);
  EXPECT_EQ(heap_allocate(8), b);
}

TEST_F(Heap, AnswersNullWhenFull) {
  EXPECT_EQ(heap_allocate(2000), nullptr);
  EXPECT_EQ(heap_allocate(static_cast<std::size_t>(-1)), nullptr);
  void* most = heap_allocate(heap_untouched() - 4);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(heap_allocate(1), nullptr);
  heap_free(most);
  EXPECT_NE(heap_allocate(1), nullptr);
}

}  // namespace
}  // namespace kelpie::rt
