#include "Computation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace VendrolaPython {

namespace {

// How often the waiting thread looks at the progress and the signals: often
// enough that Ctrl+C answers at once, rarely enough that a computation of
// thousands of rows calls Python only a few times a second.
constexpr std::chrono::milliseconds ReportInterval{50};

}  // namespace

Exec::Execution ExecutionOf(const py::object& threads) {
  Exec::Execution exec = Exec::Execution::FromEnvironment();
  if (threads.is_none()) return exec;
  if (!py::isinstance<py::int_>(threads)) {
    throw py::type_error("threads: a whole number or None, not " +
                         std::string(py::str(py::type::of(threads).attr("__name__"))));
  }
  const auto n = threads.cast<long long>();
  if (n < 1 || n > MaxThreads) {
    throw py::value_error("threads: 1 to " + std::to_string(MaxThreads) + ", not " +
                          std::to_string(n));
  }
  return exec.WithThreads(static_cast<int>(n));
}

void RunComputation(const std::function<void(const Exec::RowControl*)>& work,
                    const py::object& progress) {
  if (!progress.is_none() && !PyCallable_Check(progress.ptr())) {
    throw py::type_error("progress: a function of (done, total) or None");
  }
  // What the computation's thread hands to the waiting one
  struct Shared {
    std::mutex m;
    std::condition_variable ended;
    long long done = 0, total = 0;
    bool moved = false, finished = false;
  } shared;
  std::atomic<bool> cancel{false};
  Exec::RowControl control;
  control.cancel = &cancel;
  if (!progress.is_none()) {
    control.progress = [&shared](long long done, long long total) {
      const std::lock_guard<std::mutex> lock(shared.m);
      shared.done = done;
      shared.total = total;
      shared.moved = true;
    };
  }

  std::exception_ptr failure;        // from the computation
  std::exception_ptr callerFailure;  // from the waiting side, other than Python's
  std::optional<py::error_already_set> pythonError;
  {
    py::gil_scoped_release release;
    std::thread computation([&] {
      try {
        work(&control);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(shared.m);
      shared.finished = true;
      shared.ended.notify_one();
    });
    for (bool finished = false; !finished;) {
      long long done = 0, total = 0;
      bool moved = false;
      {
        std::unique_lock<std::mutex> lock(shared.m);
        shared.ended.wait_for(lock, ReportInterval, [&] { return shared.finished; });
        finished = shared.finished;
        moved = shared.moved;
        shared.moved = false;
        done = shared.done;
        total = shared.total;
      }
      // Once cancelled, only wait for the rows under way
      if (cancel.load() || callerFailure) continue;
      try {
        py::gil_scoped_acquire acquire;
        try {
          if (PyErr_CheckSignals() != 0) throw py::error_already_set();
          if (moved) {
            const py::object answer = progress(done, total);
            if (answer.ptr() == Py_False) cancel = true;
          }
        } catch (py::error_already_set& e) {
          pythonError.emplace(std::move(e));
          cancel = true;
        }
      } catch (...) {
        callerFailure = std::current_exception();
        cancel = true;
      }
    }
    computation.join();
  }
  // A computation that completed despite the cancellation (it came after
  // its last row, a file was already replaced) has its result: raising
  // KeyboardInterrupt or Cancelled would tell the caller that nothing came
  if (!failure) return;
  if (pythonError) throw std::move(*pythonError);
  if (callerFailure) std::rethrow_exception(callerFailure);
  std::rethrow_exception(failure);
}

}  // namespace VendrolaPython
