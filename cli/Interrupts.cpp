#include "Interrupts.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace Interrupts {

namespace {

// A signal handler reaches nothing but objects of static storage, so these
// two are the program's only globals. Lock-free atomics and sig_atomic_t are
// what a handler may write.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> cancelled{false};
volatile std::sig_atomic_t firstSignal = 0;

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnSignal(int signal) {
  // The handlers block each other's signals, so this test and store do not
  // race with another handler
  if (firstSignal == 0) firstSignal = signal;
  cancelled.store(true, std::memory_order_relaxed);
}

}  // namespace

void Install() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : Handled) sigaddset(&action.sa_mask, s);
  // Interrupted system calls resume: the flag is read between rows, and a
  // read or write cut short would only turn the cancellation into an error
  action.sa_flags = SA_RESTART;
  for (const int s : Handled) {
    // A signal ignored by whoever started the program (nohup, a background
    // job without job control) stays ignored
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

const std::atomic<bool>* CancelFlag() { return &cancelled; }

int Received() { return firstSignal; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

int EndBySignal(int signal) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  return 128 + signal;
}

}  // namespace Interrupts
