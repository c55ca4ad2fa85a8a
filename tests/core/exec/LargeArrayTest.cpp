#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "exec/LargeArray.h"

// Small and large arrays hold what is written to them; the large ones start
// on a huge-page boundary; sizes beyond the address space throw bad_alloc
// instead of wrapping around.
TEST(LargeArray, SizesAlignmentAndFailure) {
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000},
                        (std::size_t{40} << 20) / sizeof(double) + 3}) {
    SCOPED_TRACE(n);
    Exec::LargeArray<double> a(n);
    ASSERT_TRUE(a);
    for (std::size_t i = 0; i < n; i += 4093) a[i] = static_cast<double>(i);
    for (std::size_t i = 0; i < n; i += 4093) EXPECT_EQ(a[i], static_cast<double>(i));
    if (n * sizeof(double) >= (std::size_t{32} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.get()) % (std::size_t{2} << 20), 0u);
    }
    Exec::LargeArray<double> moved(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(moved);
  }
  EXPECT_THROW(Exec::LargeArray<double>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
  EXPECT_THROW(Exec::LargeArray<char>(static_cast<std::size_t>(-1) - 1000), std::bad_alloc);
}
