#include "exec/LargeArray.h"

#include <sys/mman.h>

#include <cstdlib>

namespace Exec {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

// Smaller buffers come from malloc, which keeps freed memory for the next
// computation (a view drawn again and again faults no page at all); from 32
// MiB up it maps fresh memory for every buffer anyway.
constexpr std::size_t HugePagesFrom = std::size_t{32} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < HugePagesFrom) {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  // Whole huge pages, so that the last one is not shared with other memory
  if (bytes > static_cast<std::size_t>(-1) - HugePage) throw std::bad_alloc();
  const std::size_t size = (bytes + HugePage - 1) / HugePage * HugePage;
  void* p = std::aligned_alloc(HugePage, size);
  if (p == nullptr) throw std::bad_alloc();
  // Only advice: where the kernel has no huge pages, the small ones serve
  madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void FreeLarge(void* p) noexcept { std::free(p); }

}  // namespace Exec
