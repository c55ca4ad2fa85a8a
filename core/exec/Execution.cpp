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

SimdPath BestPath() { return RunnablePath(SimdPath::Avx512); }

SimdPath RunnablePath(SimdPath path) {
  if (path == SimdPath::Avx512 && !PathSupported(path)) path = SimdPath::Avx2;
  if (path == SimdPath::Avx2 && !PathSupported(path)) path = SimdPath::Scalar;
  return path;
}

Execution Execution::Reference() { return Execution{SimdPath::Scalar, 1}; }

Execution Execution::Best() {
  // OpenMP's default team: one thread per core unless OMP_NUM_THREADS says otherwise
  return Execution{BestPath(), omp_get_max_threads()};
}

Execution Execution::FromEnvironment() {
  const char* v = std::getenv("VENDROLA_SCALAR");
  return v != nullptr && std::strcmp(v, "1") == 0 ? Reference() : Best();
}

}  // namespace Exec
