// The one way the core spreads the rows of a grid over threads. Every row
// loop of the surface and the shading goes through here, so the small-grid
// rule, the thread count, progress and cancellation live in one place.
//
// A row is the unit of work: the body of one row runs on one thread, rows
// run in any order (except where a form says otherwise), and progress and
// cancellation are looked at between rows.
#pragma once

#include <functional>

#include "exec/Execution.h"

namespace Exec {

// Grids of fewer cells than this stay on one thread: handing out the rows
// would cost more than it saves.
inline constexpr long long ParallelCells = 128 * 128;

// The threads ParallelRows uses for rowCount rows of cellsPerRow cells each:
// exec.threads, or 1 when rowCount * cellsPerRow is below ParallelCells.
// `cellsPerRow` is the work of a row counted in cells; a loop whose cells cost
// more (the noise, octave by octave) weighs them accordingly.
int RowWorkers(const Execution& exec, int rowCount, long long cellsPerRow);

// Runs body(row, worker) once for every row 0..rowCount-1 on RowWorkers()
// threads; `worker` (0..RowWorkers()-1) names the thread, for per-thread
// scratch buffers. With one worker the rows run in order on the calling
// thread. An exception from a body stops the rows not yet started and is
// rethrown here; a cancel flag that became true throws Cancelled once the
// running rows are done.
void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  const std::function<void(int row, int worker)>& body,
                  const RowControl* control = nullptr);
void ParallelRows(const Execution& exec, int rowCount, long long cellsPerRow,
                  const std::function<void(int row)>& body, const RowControl* control = nullptr);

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

 private:
  const RowControl* outer;
  long long rows;
  long long total;
  long long base = 0;
  RowControl current;
};

}  // namespace Exec
