#include "exec/ParallelRows.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace Exec {

namespace {

// What the threads of one loop share: the first exception, the stop flag
// that cancellation and exceptions raise, and the progress count.
class LoopState {
 public:
  LoopState(const RowControl* control, int rowCount)
      : cancel(control != nullptr ? control->cancel : nullptr),
        progress(control != nullptr && control->progress ? &control->progress : nullptr),
        total(rowCount) {}

  // False once the loop is stopping: the row is then skipped.
  bool Continue() {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
      cancelled.store(true, std::memory_order_relaxed);
      stop.store(true, std::memory_order_relaxed);
      return false;
    }
    return true;
  }

  // Runs one step of a row, keeping its exception for the calling thread.
  template <class Step>
  bool Run(Step&& step) {
    try {
      step();
      return true;
    } catch (...) {
      Keep(std::current_exception());
      return false;
    }
  }

  void RowDone() {
    if (progress == nullptr) return;
    std::exception_ptr failed;
    {
      // One call at a time, so that the counts arrive rising
      const std::lock_guard<std::mutex> lock(mutex);
      try {
        (*progress)(++done, total);
      } catch (...) {
        failed = std::current_exception();
      }
    }
    if (failed) Keep(failed);
  }

  void Stop() { stop.store(true, std::memory_order_relaxed); }

  // After the loop: the body's exception, else Cancelled when a row was skipped for it.
  void Finish() {
    if (error) std::rethrow_exception(error);
    if (cancelled.load(std::memory_order_relaxed)) throw Cancelled();
  }

 private:
  const std::atomic<bool>* cancel;
  const std::function<void(long long, long long)>* progress;
  long long total;
  long long done = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::exception_ptr error;

  void Keep(std::exception_ptr e) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::move(e);
    }
    stop.store(true, std::memory_order_relaxed);
  }
};

}  // namespace

int RowWorkers(const Execution& exec, int rowCount, long long cellsPerRow) {
  if (exec.threads() <= 1 || rowCount <= 1) return 1;
  return static_cast<long long>(rowCount) * cellsPerRow >= ParallelCells ? exec.threads() : 1;
}

void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  const std::function<void(int row, int worker)>& body, const RowControl* control) {
  LoopState state(control, rowCount);
  const int workers = RowWorkers(exec, rowCount, cellsPerRow);
  if (workers == 1) {
    for (int row = 0; row < rowCount && state.Continue(); ++row) {
      if (state.Run([&] { body(row, 0); })) state.RowDone();
    }
  } else {
    // Rows are handed out one at a time: on a busy machine a thread that
    // starts late then finds the rows taken instead of holding up the others.
#pragma omp parallel for num_threads(workers) schedule(dynamic)
    for (int row = 0; row < rowCount; ++row) {
      if (!state.Continue()) continue;
      const int worker = omp_get_thread_num();
      if (state.Run([&] { body(row, worker); })) state.RowDone();
    }
  }
  state.Finish();
}

void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  const std::function<void(int row)>& body, const RowControl* control) {
  ParallelRows(exec, rowCount, cellsPerRow, [&](int row, int) { body(row); }, control);
}

void PipelinedRows(const Execution& exec, int rowCount, long long cellsPerRow,
                   const std::function<void(int row)>& inOrder,
                   const std::function<void(int row, int worker)>& body,
                   const RowControl* control) {
  LoopState state(control, rowCount);
  const int workers = RowWorkers(exec, rowCount, cellsPerRow);
  if (workers == 1) {
    for (int row = 0; row < rowCount && state.Continue(); ++row) {
      if (state.Run([&] { inOrder(row); }) && state.Run([&] { body(row, 0); })) state.RowDone();
    }
    state.Finish();
    return;
  }
  std::atomic<int> ordered{0};  // rows whose inOrder step is done
#pragma omp parallel num_threads(workers)
  {
    // The ordered steps on one thread; the others start on the bodies of the
    // rows ordered so far
#pragma omp single nowait
    {
      int row = 0;
      for (; row < rowCount && state.Continue(); ++row) {
        if (!state.Run([&] { inOrder(row); })) break;
        ordered.store(row + 1, std::memory_order_release);
      }
      // Stopped early: release the threads waiting for rows that never come
      if (row < rowCount) {
        state.Stop();
        ordered.store(rowCount, std::memory_order_release);
      }
    }

#pragma omp for schedule(dynamic, 4)
    for (int row = 0; row < rowCount; ++row) {
      while (ordered.load(std::memory_order_acquire) <= row) std::this_thread::yield();
      if (!state.Continue()) continue;
      const int worker = omp_get_thread_num();
      if (state.Run([&] { body(row, worker); })) state.RowDone();
    }
  }
  state.Finish();
}

RowPasses::RowPasses(const RowControl* control, int rowsPerPass, int passCount)
    : outer(control),
      rows(rowsPerPass),
      total(static_cast<long long>(rowsPerPass) * passCount) {}

RowPasses::RowPasses(const RowControl* control, long long totalRows)
    : outer(control), rows(0), total(totalRows) {}

const RowControl* RowPasses::Next() { return Next(static_cast<int>(rows)); }

const RowControl* RowPasses::Next(int loopRows) {
  if (outer == nullptr) return nullptr;
  current.cancel = outer->cancel;
  current.progress = nullptr;
  if (outer->progress) {
    current.progress = [this, first = base](long long done, long long) {
      outer->progress(first + done, total);
    };
  }
  base += loopRows;
  return &current;
}

const RowControl* RowPasses::NextShare(long long shareRows) {
  if (outer == nullptr) return nullptr;
  current.cancel = outer->cancel;
  current.progress = nullptr;
  if (outer->progress) {
    current.progress = [this, first = base, shareRows, shown = 0LL](long long done,
                                                                    long long all) mutable {
      if (all <= 0) return;
      // done <= all, so done * shareRows stays far below 2^63 for any grid
      const long long scaled = std::clamp(done, 0LL, all) * shareRows / all;
      if (scaled <= shown) return;
      shown = scaled;
      outer->progress(first + scaled, total);
    };
  }
  base += shareRows;
  return &current;
}

void RowPasses::Skip(long long count) {
  if (count <= 0) return;
  base += count;
  if (outer != nullptr && outer->progress) outer->progress(base, total);
}

}  // namespace Exec
