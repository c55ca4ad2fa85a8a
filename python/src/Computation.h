// Running a core computation for Python: on a thread of its own, without the
// interpreter's lock, while the calling thread (holding the lock between
// waits) reports progress and watches for cancellation. Python code runs
// only on the calling thread, so callbacks see the interpreter as usual and
// Ctrl+C in the main thread stops a long map between rows.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

#include "exec/Execution.h"

namespace VendrolaPython {

namespace py = pybind11;

// The execution value of one call: the environment's (VENDROLA_SCALAR=1 gives
// the reference computation), on `threads` threads when that is not None.
// Throws ValueError for fewer than 1 or more than MaxThreads.
inline constexpr int MaxThreads = 1024;
Exec::Execution ExecutionOf(const py::object& threads);

// Runs work(control) and returns when it has ended. Every ReportInterval
// (and once at the end) the calling thread calls progress(done, total) with
// the rows done so far when they moved, unless progress is None, and runs
// the interpreter's signal handlers. The computation is cancelled, and ends
// at its next row, when progress returns False (work's Exec::Cancelled is
// then rethrown here), or when progress or a signal handler raises (that
// exception is raised here once the computation has stopped, e.g.
// KeyboardInterrupt), unless the computation had completed all the same:
// its result stands (a file it wrote is in place) and the call returns as
// usual. Whatever work throws is rethrown here.
void RunComputation(const std::function<void(const Exec::RowControl*)>& work,
                    const py::object& progress);

}  // namespace VendrolaPython
