/*
 * Settles at construction which vector kernel a computation runs, from the path asked for and what
 * the processor reports. KernelOf narrows the path first; the fetch and byte permute choices count
 * only if AVX-512 is left. The asked values stay beside the kernel, so WithThreads can build a new
 * value from them.
 */
#include "exec/Execution.h"

#include <omp.h>

#include <cstdlib>
#include <cstring>

namespace Exec {

bool PathSupported(SimdPath path) {
  switch (path) {
    case SimdPath::Scalar: return true;
    case SimdPath::Avx2: return __builtin_cpu_supports("avx2");
    case SimdPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  }
  return false;
}

GradientFetch BestGradientFetch() {
  // The processor's maker is looked up on the first call only; later calls, such as those from
  // default arguments, reuse the answer.
  static const GradientFetch best =
      __builtin_cpu_is("intel") ? GradientFetch::Gathers : GradientFetch::Loads;
  return best;
}

bool BytePermutesSupported() {
  return PathSupported(SimdPath::Avx512) && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

SimdPath BestPath() { return RunnablePath(SimdPath::Avx512); }

SimdPath RunnablePath(SimdPath path) {
  // The order matters: the first step's result feeds the second, so Avx512 on a processor with
  // neither extension drops to Avx2 and then to Scalar.
  if (path == SimdPath::Avx512 && !PathSupported(path)) path = SimdPath::Avx2;
  if (path == SimdPath::Avx2 && !PathSupported(path)) path = SimdPath::Scalar;
  return path;
}

SimdPath PathOf(Kernel kernel) {
  switch (kernel) {
    case Kernel::Scalar: return SimdPath::Scalar;
    case Kernel::Avx2: return SimdPath::Avx2;
    case Kernel::Avx512Loads:
    case Kernel::Avx512Gathers:
    case Kernel::Avx512VbmiGathers: return SimdPath::Avx512;
  }
  return SimdPath::Scalar;
}

namespace {

Kernel KernelOf(SimdPath path, GradientFetch fetch, bool bytePermutes) {
  switch (RunnablePath(path)) {
    case SimdPath::Scalar: return Kernel::Scalar;
    case SimdPath::Avx2: return Kernel::Avx2;
    case SimdPath::Avx512: break;
  }
  // With Loads, bytePermutes does not change the kernel.
  if (fetch == GradientFetch::Loads) return Kernel::Avx512Loads;
  return bytePermutes && BytePermutesSupported() ? Kernel::Avx512VbmiGathers
                                                 : Kernel::Avx512Gathers;
}

}  // namespace

Execution::Execution(SimdPath path, int threads, GradientFetch fetch, bool bytePermutes)
    : path_(path),
      threads_(threads < 1 ? 1 : threads),
      fetch_(fetch),
      bytePermutes_(bytePermutes),
      kernel_(KernelOf(path, fetch, bytePermutes)) {}

Execution Execution::WithThreads(int threads) const {
  return Execution(path_, threads, fetch_, bytePermutes_);
}

Execution Execution::Reference() { return Execution(); }

Execution Execution::Best() {
  // OpenMP's default team: one thread per core unless OMP_NUM_THREADS says otherwise
  return Execution(BestPath(), omp_get_max_threads());
}

Execution Execution::FromEnvironment() {
  const char* v = std::getenv("VENDROLA_SCALAR");
  // Only the exact text "1" selects the reference; unset, empty, "0" or "true" all give Best().
  return v != nullptr && std::strcmp(v, "1") == 0 ? Reference() : Best();
}

}  // namespace Exec
