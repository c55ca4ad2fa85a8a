#include "formats/OutputLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "exec/Execution.h"
#include "formats/FileError.h"
#include "formats/FileWriter.h"
#include "formats/Temporaries.h"

namespace Outputs {

namespace {

namespace fs = std::filesystem;

// How often a waiting writer tries again and reads the cancel flag.
constexpr std::chrono::milliseconds Poll{20};

bool SameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Who holds the lock, as its holder wrote it: "process PID" and " on HOST"
// when that is not this host.
std::string Holder(int fd) {
  char text[128] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  const std::string_view line(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t space = line.find(' ');
  const std::size_t end = line.find('\n');
  if (space == std::string_view::npos || end == std::string_view::npos || end < space) {
    return "another writer";
  }
  std::string holder = "process " + std::string(line.substr(0, space));
  const std::string_view host = line.substr(space + 1, end - space - 1);
  if (host != Temporaries::HostName()) holder += " on " + std::string(host);
  return holder;
}

}  // namespace

std::string LockedOutput(const std::string& out, const std::vector<std::string>& files) {
  return files.size() == 1 ? files.front() : out;
}

OutputLock::OutputLock(const std::string& target, bool wait, const std::atomic<bool>* cancel) {
  if (target.empty() || target == "-") return;
  std::error_code ec;
  const fs::path path(FinalPath(target));
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) return;  // a device, a pipe, a folder
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string lockPath = (dir / Temporaries::LockName(path.filename().string())).string();

  for (;;) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;  // the write says why it cannot make files here
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK) {
      ::close(fd);  // a file system without locks
      return;
    }
    if (!locked && !wait) {
      const std::string holder = Holder(fd);
      ::close(fd);
      throw FileError(target, "being written by " + holder);
    }
    while (!locked) {
      if (cancel != nullptr && cancel->load()) {
        ::close(fd);
        throw Exec::Cancelled();
      }
      std::this_thread::sleep_for(Poll);
      locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    // The holder before removes the file as it ends: a lock on the file it
    // removed is no lock, and the name is tried again
    if (!SameFile(fd, lockPath)) {
      ::close(fd);
      continue;
    }
    const std::string text = std::to_string(::getpid()) + " " + Temporaries::HostName() + "\n";
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
    path_ = lockPath;
    fd_ = fd;
    return;
  }
}

OutputLock::~OutputLock() {
  if (fd_ < 0) return;
  // Removed while held, so that no writer takes the lock of a removed file
  // unawares (it compares the file it locked with the name)
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace Outputs
