// The large buffers of a computation (grids, layer values, shading arrays):
// uninitialized arrays of a trivial type. From 32 MiB up (the grids and
// layers of the large exports) they start on a 2 MiB boundary and ask the
// kernel for huge pages, so that touching such a buffer for the first time
// takes one page fault per 2 MiB instead of one per 4 KiB: on a virtual
// machine a fault costs microseconds, and 4 KiB faults took a fifth of the
// largest export. Reads across rows also miss the address cache less.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Exec {

// `bytes` of memory as described above; throws std::bad_alloc. Free with
// FreeLarge.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* p) noexcept;

template <class T>
class LargeArray {
  // Values that malloc'ed memory holds as it is (implicit-lifetime types)
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeArray() = default;
  // n values, left uninitialized.
  explicit LargeArray(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    data = static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  ~LargeArray() { FreeLarge(data); }
  LargeArray(LargeArray&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(data, other.data);
    return *this;
  }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  T* get() const { return data; }
  T& operator[](std::size_t i) const { return data[i]; }
  explicit operator bool() const { return data != nullptr; }

 private:
  T* data = nullptr;
};

}  // namespace Exec
