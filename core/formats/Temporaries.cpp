#include "formats/Temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Temporaries {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Mark = ".vendrola-";
constexpr int RandomDigits = 12;
// What follows the mark at most: a pid, the host (64 bytes, HOST_NAME_MAX on
// Linux), the random digits, the dashes and the longest ending
// (".tmp.equirect.tif.aux.xml"); the target's name gets the rest of 255
// bytes.
constexpr std::size_t MaxTargetPart = 255 - 1 - Mark.size() - 10 - 64 - RandomDigits - 2 - 25;
constexpr std::string_view LockEnding = "lock";

// ".NAME.vendrola-", NAME cut to fit.
std::string Prefix(const std::string& targetName) {
  std::string prefix(1, '.');
  prefix.append(targetName, 0, MaxTargetPart);
  prefix.append(Mark);
  return prefix;
}

std::string RandomDigitsText() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t seed = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device rd;
    seed ^= (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  } catch (...) {
    // The clock and the counter still make the name unlikely to clash, and a
    // clash only costs another try (the file is created exclusively).
  }
  std::mt19937_64 mix(seed + counter.fetch_add(1));
  static const char hex[] = "0123456789abcdef";
  std::string digits;
  std::uint64_t v = mix();
  for (int i = 0; i < RandomDigits; ++i, v >>= 4) digits += hex[v & 15u];
  return digits;
}

// True when `rest` (what follows the prefix) is "PID-HOST-RANDOM" and an
// ending of a temporary, made on this host by a process that is gone.
bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() > ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool StaleHere(std::string_view rest, const std::string& host) {
  // The ending: ".partial", ".tmp", or ".tmp" and a companion's
  bool ended = false;
  for (const std::string_view companion : Companions) {
    if (EndsWith(rest, companion)) {
      rest.remove_suffix(companion.size());
      ended = EndsWith(rest, ".tmp");
      if (ended) break;
      return false;
    }
  }
  if (!ended) ended = EndsWith(rest, ".tmp") || EndsWith(rest, ".partial");
  if (!ended) return false;
  rest.remove_suffix(EndsWith(rest, ".tmp") ? 4 : 8);
  const std::size_t firstDash = rest.find('-');
  const std::size_t lastDash = rest.rfind('-');
  if (firstDash == std::string_view::npos || lastDash <= firstDash) return false;
  if (rest.substr(firstDash + 1, lastDash - firstDash - 1) != host) return false;
  if (rest.size() - lastDash - 1 != RandomDigits) return false;
  const std::string_view pidText = rest.substr(0, firstDash);
  if (pidText.empty() || pidText.size() > 9) return false;
  long pid = 0;
  for (const char c : pidText) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  // Gone: no process of that id. A process of another user (EPERM) counts
  // as alive; so does a recycled id, which only delays the removal.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the lock file `path` when no writer holds it: taken without
// waiting, and still the file of that name (a writer that ended removes
// its own).
void RemoveFreeLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat held {}, named {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

}  // namespace

std::string Companion(const std::string& tempPath, std::string_view ending) {
  for (const std::string_view companion : Companions) {
    if (companion == ending) return tempPath + std::string(ending);
  }
  throw std::logic_error("a temporary's companion that the sweep does not know: " +
                         std::string(ending));
}

std::string LockName(const std::string& targetName) {
  return Prefix(targetName) + std::string(LockEnding);
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
  std::string host(name, std::min<std::size_t>(64, std::char_traits<char>::length(name)));
  for (char& c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  return host;
}

std::string Name(const std::string& targetName, const char* suffix) {
  static const std::string host = HostName();
  return Prefix(targetName) + std::to_string(::getpid()) + "-" + host + "-" + RandomDigitsText() +
         suffix;
}

void RemoveStale(const std::string& target) {
  std::error_code ec;
  const fs::path path(target);
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = Prefix(path.filename().string());
  const std::string host = HostName();
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (std::string_view(name).substr(prefix.size()) == LockEnding) {
      RemoveFreeLock(it->path().string());
      continue;
    }
    if (!StaleHere(std::string_view(name).substr(prefix.size()), host)) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);  // what cannot go stays
  }
}

}  // namespace Temporaries
