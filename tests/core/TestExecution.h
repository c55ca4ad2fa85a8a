// The execution of the core tests that do not compare paths or thread
// counts themselves: the widest path on every core, as the window runs.
#pragma once

#include "exec/Execution.h"

namespace testexec {

inline Exec::Execution Fast() { return Exec::Execution::Best(); }

}  // namespace testexec
