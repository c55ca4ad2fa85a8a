// The execution of the core tests that do not compare paths or thread
// counts themselves: the widest path on every core, as the window runs.
#pragma once

#include <atomic>

#include "exec/Execution.h"

namespace testexec {

inline Exec::Execution Fast() { return Exec::Execution::Best(); }

// A control that cancels once 1/part of the rows are through, and keeps how
// far the progress came of how many rows.
struct CancelPartWay {
  explicit CancelPartWay(long long part) {
    control.cancel = &cancel;
    control.progress = [this, part](long long done, long long all) {
      seen = done;
      total = all;
      if (part * done >= all) cancel = true;
    };
  }
  CancelPartWay(const CancelPartWay&) = delete;
  CancelPartWay& operator=(const CancelPartWay&) = delete;

  std::atomic<bool> cancel{false};
  long long seen = 0, total = 0;
  Exec::RowControl control;
};

// A control that keeps the last progress and whether it only ever rose.
struct ProgressWatch {
  ProgressWatch() {
    control.progress = [this](long long done, long long all) {
      rising &= done > last;
      last = done;
      total = all;
    };
  }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  long long last = 0, total = 0;
  bool rising = true;
  Exec::RowControl control;
};

}  // namespace testexec
