// One writer at a time for each output: an advisory lock (flock) on a lock
// file beside the target, ".NAME.vendrola-lock" (formats/Temporaries.h),
// held from before the first temporary file of the output's set is made
// until after the last one is renamed into place.
//
// A second writer of the same output (another process, or another thread
// of this one) waits until the first is done or, when told not to wait,
// fails at once naming the writer that holds it (its process id, and its
// host when that is another). The kernel releases the lock of a process
// that dies, however it dies; the file stays behind until the next writer
// of that target (or its sweep of temporaries) takes it and removes it.
// Links are followed, so two names of one file share one lock.
//
// Outputs that cannot be locked are written without: "-" (standard output),
// devices and pipes, and folders where no lock file can be made (the write
// then fails with its own reason) or whose file system takes no locks.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace Outputs {

// The output whose lock guards a command's `files`, all named after `out`:
// the one file when there is one (a tile made alone is locked by its own
// name, so that tiles are made side by side), `out` for a set.
std::string LockedOutput(const std::string& out, const std::vector<std::string>& files);

class OutputLock {
 public:
  // Takes the lock of `target`. Waiting, `cancel` (when set) is read every
  // few milliseconds: once it is true the wait ends by throwing
  // Exec::Cancelled. Without waiting, a held lock throws FileError (the
  // target and who writes it).
  OutputLock(const std::string& target, bool wait, const std::atomic<bool>* cancel = nullptr);
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // True when the lock is held (false for the outputs above).
  bool Held() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace Outputs
