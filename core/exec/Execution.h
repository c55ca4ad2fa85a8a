// How a computation runs: which vector path the noise and the surface take,
// and on how many threads. A plain value, made once by the program (the
// window, the headless tool, a test) and passed down to every computation
// that runs in parallel; nothing in the core reads the environment or keeps
// a process-wide setting.
//
// Every path and every thread count gives the same results bit for bit; they
// differ only in speed.
#pragma once

#include <atomic>
#include <exception>
#include <functional>

namespace Exec {

// How the row functions evaluate: point by point, or 4 or 8 points at a time.
enum class SimdPath { Scalar, Avx2, Avx512 };

// True when this processor runs the path (Scalar always).
bool PathSupported(SimdPath path);

// The widest path this processor runs.
SimdPath BestPath();

// `path`, or the next narrower path when this processor lacks it: what the
// computations actually run for an execution that asks for `path`.
SimdPath RunnablePath(SimdPath path);

// How the vector paths fetch the gradients of points that lie in lattice
// cells of their own (the higher octaves): one load per point and corner,
// transposed into vectors by shuffles, or the processor's gather
// instructions. Which is faster depends on the processor; the results are
// the same.
enum class GradientFetch { Loads, Gathers };

// The faster fetch on this processor, by its maker: gathers on Intel's
// processors (where they beat loads by about 1.27x), loads on the others
// (on AMD's, loads beat gathers 2.6x; BM_Noise3Row measures both).
GradientFetch BestGradientFetch();

// True when this processor has AVX-512 VBMI (byte permutes over 128 bytes),
// with which the AVX-512 path hashes the corners of eight points at once for
// the gathers, instead of one point after another. (With loads the offsets
// are wanted in scalar registers, where the lane-by-lane hashing leaves them;
// the permutes would only add to the shuffles the loads need.)
bool BytePermutesSupported();

// The vector kernel the noise runs for an execution: the path this processor
// runs of the one asked for, in the spelling asked for within AVX-512. Loads
// take their offsets from scalar registers, where the lane-by-lane hashing
// leaves them; gathers take them from vectors, where the byte permutes leave
// them.
enum class Kernel { Scalar, Avx2, Avx512Loads, Avx512Gathers, Avx512VbmiGathers };

// The path a kernel runs on.
SimdPath PathOf(Kernel kernel);

// How a computation runs, fixed when the value is made: the choices asked
// for, and the kernel they come to on this processor, chosen then once and
// not again for every row.
class Execution {
 public:
  // The reference computation: the scalar path on one thread.
  Execution() = default;
  // `threads` below 1 counts as 1. The choices within the vector paths are
  // there for measuring and testing each spelling on one processor: by
  // default the faster ones this processor runs.
  Execution(SimdPath path, int threads, GradientFetch fetch = BestGradientFetch(),
            bool bytePermutes = true);

  // The reference computation: the scalar path on one thread.
  static Execution Reference();
  // The widest path, one thread per core (or as many as OMP_NUM_THREADS says).
  static Execution Best();
  // Reference() when the environment variable VENDROLA_SCALAR is 1, else
  // Best(). Read only where a program starts, never inside the core.
  static Execution FromEnvironment();

  // The same choices on `threads` threads.
  Execution WithThreads(int threads) const;

  SimdPath path() const { return path_; }  // as asked
  int threads() const { return threads_; }  // >= 1; 1 runs everything on the calling thread
  GradientFetch fetch() const { return fetch_; }
  bool bytePermutes() const { return bytePermutes_; }  // with Gathers, where supported
  // What runs: the kernel, and its path (path() or a narrower one that this
  // processor has).
  Kernel kernel() const { return kernel_; }
  SimdPath runPath() const { return PathOf(kernel_); }

  bool operator==(const Execution&) const = default;

 private:
  SimdPath path_ = SimdPath::Scalar;
  int threads_ = 1;
  GradientFetch fetch_ = BestGradientFetch();
  bool bytePermutes_ = true;
  Kernel kernel_ = Kernel::Scalar;
};

// Progress and cancellation of one computation; both optional.
struct RowControl {
  // Rows done so far of all rows of the computation; called after each row,
  // on the calling thread or on a worker, one call at a time, with `done`
  // rising.
  std::function<void(long long done, long long total)> progress;
  // Checked before each row; once it is true no further row starts and the
  // computation throws Cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

// Thrown by a computation whose RowControl::cancel became true. What the
// computation was making is discarded: an export leaves no file behind.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "computation cancelled"; }
};

}  // namespace Exec
