// The one way the core spreads the rows of a grid over threads. Every row
// loop of the surface and the shading goes through here, so the small-grid
// rule, the thread count, progress and cancellation live in one place.
//
// A row is the unit of work: the body of one row runs on one thread, rows
// run in any order (except where a form says otherwise), and progress and
// cancellation are looked at between rows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "exec/Execution.h"

namespace Exec {

// Grids of fewer cells than this stay on one thread: handing out the rows
// would cost more than it saves.
inline constexpr long long ParallelCells = 128 * 128;

// The threads ParallelRows uses for rowCount rows of cellsPerRow cells each:
// exec.threads(), or 1 when rowCount * cellsPerRow is below ParallelCells.
// `cellsPerRow` is the work of a row counted in cells; a loop whose cells cost
// more (the noise, octave by octave) weighs them accordingly.
int RowWorkers(const Execution& exec, int rowCount, long long cellsPerRow);

// Runs body(row, worker) once for every row 0..rowCount-1 on RowWorkers()
// threads; `worker` (0..RowWorkers()-1) names the thread (the form with
// PerWorker below hands each its scratch). With one worker the rows run in order on the calling
// thread. An exception from a body stops the rows not yet started and is
// rethrown here; a cancel flag that became true throws Cancelled once the
// running rows are done.
void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  const std::function<void(int row, int worker)>& body,
                  const RowControl* control = nullptr);
void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  const std::function<void(int row)>& body, const RowControl* control = nullptr);

// Storage of each worker of a computation's row loops (scratch buffers and
// the like): the loop hands every worker its own T, made by `make` on that
// worker's thread the first time it asks and kept for the computation's
// later loops. Callers never ask how many workers there are.
template <class T>
class PerWorker {
 public:
  PerWorker() : make_([] { return T(); }) {}
  explicit PerWorker(std::function<T()> make) : make_(std::move(make)) {}
  PerWorker(const PerWorker&) = delete;
  PerWorker& operator=(const PerWorker&) = delete;

  // For the loops: room for `workers` workers, each one's T kept.
  void Prepare(int workers) {
    if (workers > 0 && slots_.size() < static_cast<std::size_t>(workers)) {
      slots_.resize(static_cast<std::size_t>(workers));
    }
  }
  // Worker `worker`'s T (0 <= worker below the last Prepare), made now if it
  // has none. Only that worker calls this while a loop runs.
  T& At(int worker) {
    std::optional<T>& slot = slots_[static_cast<std::size_t>(worker)];
    if (!slot) slot.emplace(make_());
    return *slot;
  }

 private:
  std::function<T()> make_;
  std::vector<std::optional<T>> slots_;
};

// ParallelRows with body(row, scratch), `scratch` being the running worker's
// own T of `perWorker`.
template <class T>
void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  PerWorker<T>& perWorker,
                  const std::type_identity_t<std::function<void(int row, T& scratch)>>& body,
                  const RowControl* control = nullptr) {
  perWorker.Prepare(RowWorkers(exec, rowCount, cellsPerRow));
  ParallelRows(
      exec, rowCount, cellsPerRow,
      [&](int row, int worker) { body(row, perWorker.At(worker)); }, control);
}

// Two steps per row: inOrder(row) for rows 0, 1, 2, ... strictly in that
// order on one thread, and body(row, worker) for each row once its inOrder
// step is done, on any thread (the ordered thread joins in once its rows are
// through). For work whose order matters (the random draws of the shading)
// next to work that does not. With one worker: inOrder(row), then
// body(row, 0), row after row on the calling thread. Progress counts the
// bodies; exceptions and cancellation as for ParallelRows.
void PipelinedRows(const Execution& exec, int rowCount, long long cellsPerRow,
                   const std::function<void(int row)>& inOrder,
                   const std::function<void(int row, int worker)>& body,
                   const RowControl* control = nullptr);

// One computation's control shared by its row loops, run one after another
// over the same rows, so that the progress counts the rows of all of them:
// done rises from 0 to rowsPerPass * passCount.
class RowPasses {
 public:
  RowPasses(const RowControl* control, int rowsPerPass, int passCount);
  // Loops of differing row counts, `totalRows` in all of them together.
  RowPasses(const RowControl* control, long long totalRows);
  RowPasses(const RowPasses&) = delete;
  RowPasses& operator=(const RowPasses&) = delete;

  // The control of the next loop; null when the computation has no control.
  const RowControl* Next();
  // The same for a loop of `loopRows` rows (with the second constructor).
  const RowControl* Next(int loopRows);
  // The control of a computation of its own progress (done of its own
  // total), counted as `shareRows` rows of this one's: its done scaled onto
  // them, reported only when the scaled count rises.
  const RowControl* NextShare(long long shareRows);
  // `count` rows counted as done at once (a step that had nothing to do),
  // reported as one progress.
  void Skip(long long count);

 private:
  const RowControl* outer;
  long long rows;
  long long total;
  long long base = 0;
  RowControl current;
};

}  // namespace Exec
