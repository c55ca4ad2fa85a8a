// The headless tool's answer to SIGINT, SIGTERM and SIGHUP (Ctrl-C, a
// cluster's time limit, a closed terminal): the signal only raises the cancel
// flag that every long computation's RowControl reads, so the computation
// stops at its next row and its temporary files and folders go as the stack
// unwinds, as they do after any failure. Once the program has cleaned up it
// ends by the same signal (EndBySignal), so its caller sees it interrupted
// (a shell: status 128 + the signal's number) and a script's loop stops.
//
// Further signals while the program cleans up change nothing: the flag is
// already up, and the first signal is the one reported.
//
// SIGXFSZ (a write beyond the file-size limit, `ulimit -f`) is ignored, so
// such a write fails with EFBIG and is reported like any failed write.
#pragma once

#include <atomic>

namespace Interrupts {

// Installs the handlers; once, at the program's start.
void Install();

// The flag for RowControl::cancel: true once a signal came.
const std::atomic<bool>* CancelFlag();

// The first signal that came, or 0.
int Received();

// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);

// Ends the program by `signal` with its default action; returns (a status of
// 128 + signal to exit with) only where that is impossible.
int EndBySignal(int signal);

}  // namespace Interrupts
