// The row helper: every row once, the small-grid rule, row order where it is
// promised, progress, cancellation and exceptions.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "exec/Execution.h"
#include "exec/ParallelRows.h"

using Exec::Execution;
using Exec::RowControl;
using Exec::SimdPath;

namespace {

// A grid large enough to be shared (200 rows of 100 cells) and one too small
// (100 rows of 100 cells), on one to three threads.
struct Case {
  const char* name;
  int threads, rows;
  long long cells;
  int workers;  // what RowWorkers gives
};
const Case kCases[] = {
    {"one thread", 1, 200, 100, 1},
    {"two threads", 2, 200, 100, 2},
    {"three threads", 3, 200, 100, 3},
    {"small grid", 3, 100, 100, 1},
    {"exactly 128 x 128", 2, 128, 128, 2},
    {"one row", 2, 1, 1000000, 1},
    {"no rows", 2, 0, 1000000, 1},
    {"threads below 1", -4, 200, 100, 1},
};

Execution Threads(int threads) { return Execution(SimdPath::Scalar, threads); }

}  // namespace

TEST(Execution, PathsAndThreads) {
  EXPECT_TRUE(Exec::PathSupported(SimdPath::Scalar));
  EXPECT_TRUE(Exec::PathSupported(Exec::BestPath()));
  EXPECT_EQ(Execution::Reference(), (Execution{SimdPath::Scalar, 1}));
  EXPECT_EQ(Execution::Reference(), Execution());
  EXPECT_EQ(Execution::Best().path(), Exec::BestPath());
  EXPECT_GE(Execution::Best().threads(), 1);
  EXPECT_EQ(Threads(-4).threads(), 1);
  // A path the processor lacks runs as the next narrower one it has
  for (SimdPath p : {SimdPath::Scalar, SimdPath::Avx2, SimdPath::Avx512}) {
    const SimdPath runnable = Exec::RunnablePath(p);
    EXPECT_TRUE(Exec::PathSupported(runnable));
    EXPECT_LE(static_cast<int>(runnable), static_cast<int>(p));
    if (Exec::PathSupported(p)) {
      EXPECT_EQ(runnable, p);
    }
  }
}

// The kernel is fixed when the value is made: the path this processor runs,
// and within AVX-512 one kernel for each spelling it has; other thread
// counts keep it.
TEST(Execution, KernelChosenWhenMade) {
  using Exec::GradientFetch;
  using Exec::Kernel;
  std::set<Kernel> avx512Kernels;
  for (SimdPath p : {SimdPath::Scalar, SimdPath::Avx2, SimdPath::Avx512}) {
    for (GradientFetch f : {GradientFetch::Loads, GradientFetch::Gathers}) {
      for (bool permutes : {false, true}) {
        const Execution e(p, 1, f, permutes);
        EXPECT_EQ(e.runPath(), Exec::RunnablePath(p));
        EXPECT_EQ(e.WithThreads(3).kernel(), e.kernel());
        EXPECT_EQ(e.WithThreads(3).threads(), 3);
        if (e.runPath() == SimdPath::Avx512) avx512Kernels.insert(e.kernel());
      }
    }
  }
  if (Exec::PathSupported(SimdPath::Avx512)) {
    EXPECT_EQ(avx512Kernels.size(), Exec::BytePermutesSupported() ? 3u : 2u);
  }
  EXPECT_EQ(Execution(SimdPath::Scalar, 2, GradientFetch::Gathers, true).kernel(), Kernel::Scalar);
}

TEST(ParallelRows, EveryRowOnceOnTheWorkersOfTheSmallGridRule) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Execution exec = Threads(c.threads);
    EXPECT_EQ(Exec::RowWorkers(exec, c.rows, c.cells), c.workers);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.rows));
    std::vector<int> order;
    std::atomic<bool> badWorker{false}, otherThread{false};
    const auto caller = std::this_thread::get_id();
    Exec::ParallelRows(exec, c.rows, c.cells, [&](int row, int worker) {
      runs[static_cast<std::size_t>(row)].fetch_add(1);
      if (worker < 0 || worker >= c.workers) badWorker = true;
      if (std::this_thread::get_id() != caller) otherThread = true;
      if (c.workers == 1) order.push_back(row);
    });
    for (int row = 0; row < c.rows; ++row) EXPECT_EQ(runs[static_cast<std::size_t>(row)], 1);
    EXPECT_FALSE(badWorker);
    if (c.workers == 1) {
      // One worker: the rows in order, on the calling thread
      EXPECT_FALSE(otherThread);
      for (int row = 0; row < c.rows; ++row) EXPECT_EQ(order[static_cast<std::size_t>(row)], row);
    }
  }
}

TEST(ParallelRows, PipelinedStepsInOrderAndBodiesAfterThem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> ordered;
    std::vector<std::atomic<int>> state(static_cast<std::size_t>(c.rows));  // 1 ordered, 2 body
    std::atomic<bool> bodyTooEarly{false}, bodyTwice{false};
    std::atomic<int> orderedThreads{0};
    std::thread::id orderedThread;
    Exec::PipelinedRows(Threads(c.threads), c.rows, c.cells, [&](int row) {
      if (ordered.empty()) orderedThread = std::this_thread::get_id();
      if (std::this_thread::get_id() != orderedThread) orderedThreads.fetch_add(1);
      ordered.push_back(row);
      state[static_cast<std::size_t>(row)].store(1);
    }, [&](int row, int) {
      const int before = state[static_cast<std::size_t>(row)].exchange(2);
      if (before == 0) bodyTooEarly = true;
      if (before == 2) bodyTwice = true;
    });
    ASSERT_EQ(ordered.size(), static_cast<std::size_t>(c.rows));
    for (int row = 0; row < c.rows; ++row) {
      EXPECT_EQ(ordered[static_cast<std::size_t>(row)], row);
      EXPECT_EQ(state[static_cast<std::size_t>(row)], 2);
    }
    EXPECT_EQ(orderedThreads, 0) << "ordered steps on more than one thread";
    EXPECT_FALSE(bodyTooEarly);
    EXPECT_FALSE(bodyTwice);
  }
}

// Progress rises by one row at a time to the total; a cancel flag set from
// the progress callback stops the rows and throws Cancelled, for both forms.
TEST(ParallelRows, ProgressAndCancellation) {
  for (const Case& c : kCases) {
    if (c.rows < 10) continue;
    for (const bool pipelined : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pipelined ? ", pipelined" : ""));
      auto run = [&](const RowControl& control, std::atomic<int>& bodies) {
        const auto body = [&](int, int) { bodies.fetch_add(1); };
        if (pipelined) {
          Exec::PipelinedRows(Threads(c.threads), c.rows, c.cells, [](int) {}, body, &control);
        } else {
          Exec::ParallelRows(Threads(c.threads), c.rows, c.cells, body, &control);
        }
      };

      // Every row counted, rising, against the total
      std::vector<long long> seen;
      RowControl counting;
      counting.progress = [&](long long done, long long total) {
        EXPECT_EQ(total, c.rows);
        seen.push_back(done);
      };
      std::atomic<int> bodies{0};
      run(counting, bodies);
      ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.rows));
      for (std::size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k], static_cast<long long>(k) + 1);
      }

      // Cancelled after 5 rows: the rows running then may finish, no more start
      std::atomic<bool> cancel{false};
      RowControl cancelling;
      cancelling.cancel = &cancel;
      cancelling.progress = [&](long long done, long long) {
        if (done == 5) cancel = true;
      };
      std::atomic<int> cancelledBodies{0};
      EXPECT_THROW(run(cancelling, cancelledBodies), Exec::Cancelled);
      EXPECT_GE(cancelledBodies, 5);
      EXPECT_LE(cancelledBodies, 5 + c.workers);
    }
  }
}

TEST(ParallelRows, ExceptionStopsTheRowsAndReachesTheCaller) {
  for (const Case& c : kCases) {
    if (c.rows < 10) continue;
    SCOPED_TRACE(c.name);
    std::atomic<int> started{0};
    try {
      Exec::ParallelRows(Threads(c.threads), c.rows, c.cells, [&](int row) {
        started.fetch_add(1);
        if (row == 3) throw std::runtime_error("row 3");
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "row 3");
    }
    // On one worker the rows after it never start; on several, the others
    // may be anywhere when it throws
    if (c.workers == 1) {
      EXPECT_EQ(started, 4);
    }
  }
}

// The passes of one computation count as one rising progress.
TEST(RowPasses, ProgressOverSeveralLoops) {
  std::vector<long long> seen;
  RowControl control;
  control.progress = [&](long long done, long long total) {
    EXPECT_EQ(total, 3 * 150);
    seen.push_back(done);
  };
  Exec::RowPasses passes(&control, 150, 3);
  for (int pass = 0; pass < 3; ++pass) {
    Exec::ParallelRows(Threads(2), 150, 200, [](int) {}, passes.Next());
  }
  ASSERT_EQ(seen.size(), 450u);
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<long long>(k) + 1);

  Exec::RowPasses none(nullptr, 150, 3);
  EXPECT_EQ(none.Next(), nullptr);
}

// Each worker has its own scratch, made on its own thread at most once and
// kept for the computation's next loop; a small grid makes one, on the
// calling thread.
TEST(PerWorker, EachWorkerItsOwnScratchKeptOverLoops) {
  struct Scratch {
    std::thread::id owner = std::this_thread::get_id();
    long long rows = 0;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> made{0};
    Exec::PerWorker<Scratch> perWorker([&] {
      ++made;
      return Scratch{};
    });
    std::atomic<long long> rows{0};
    std::atomic<bool> foreign{false};
    for (int loop = 0; loop < 2; ++loop) {
      Exec::ParallelRows(Threads(c.threads), c.rows, c.cells, perWorker, [&](int, Scratch& s) {
        if (s.owner != std::this_thread::get_id()) foreign = true;
        ++s.rows;
        ++rows;
      });
    }
    EXPECT_FALSE(foreign);
    EXPECT_EQ(rows.load(), 2LL * c.rows);
    EXPECT_LE(made.load(), c.rows > 0 ? c.workers : 0);
    if (c.workers == 1 && c.rows > 0) {
      EXPECT_EQ(made.load(), 1);
      EXPECT_EQ(perWorker.At(0).rows, 2LL * c.rows);
      EXPECT_EQ(perWorker.At(0).owner, std::this_thread::get_id());
    }
  }
}
