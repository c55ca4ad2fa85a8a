#include "formats/FileWriter.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define VENDROLA_HAVE_FSYNC 1
#endif
#if defined(__linux__)
#include <fcntl.h>
#endif

#include "formats/Temporaries.h"

namespace fs = std::filesystem;

namespace {

std::string Reason(int err) {
  if (err == 0) err = EIO;  // a failure that did not say why
  return std::generic_category().message(err);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string target) : target_(std::move(target)) {
  if (target_.empty()) throw FileError(target_, Reason(ENOENT));
  if (target_ == "-") {
    // Standard output (a pipe, a terminal, a file the shell opened): written
    // in place through a descriptor of its own, closed at the commit
    inPlace_ = true;
    errno = 0;
    const int fd = ::dup(STDOUT_FILENO);
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_) {
      if (fd >= 0) ::close(fd);
      throw FileError(target_, Reason(errno));
    }
    return;
  }

  std::error_code ec;
  // Replace the file a link points to, not the link.
  const fs::path path(FinalPath(target_));
  finalPath_ = path.string();

  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st)) {
    if (fs::is_directory(st)) throw FileError(target_, Reason(EISDIR));
    if (fs::is_fifo(st)) throw FileError(target_, "a pipe, not a regular file");
    if (fs::is_socket(st)) throw FileError(target_, "a socket, not a regular file");
    if (!fs::is_regular_file(st)) {
      // A device: it cannot be renamed over, and holds no file that a
      // failure could destroy. Written in place.
      inPlace_ = true;
      errno = 0;
      file_ = std::fopen(finalPath_.c_str(), "wb");
      if (!file_) throw FileError(target_, Reason(errno));
      return;
    }
  }

  // Temporaries of this target that a killed writer left behind go first
  Temporaries::RemoveStale(finalPath_);
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string targetName = path.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = (dir / Temporaries::Name(targetName, ".tmp")).string();
    errno = 0;
    // "x": create exclusively, never open a file that someone else made.
    file_ = std::fopen(candidate.c_str(), "wbx");
    if (file_) {
      tempPath_ = candidate;
      std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
      return;
    }
    if (errno != EEXIST) throw FileError(target_, Reason(errno));
  }
  throw FileError(target_, Reason(EEXIST));
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    std::remove(tempPath_.c_str());
    tempPath_.clear();
  }
}

void AtomicFileWriter::Fail(int err) {
  Discard();
  throw FileError(target_, Reason(err));
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (!file_) throw FileError(target_, Reason(EBADF));
  if (size == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, size, file_) != size) Fail(errno);
  written_ += size;
  if (!inPlace_ && written_ - handedOver_ >= WritebackBytes) StartWriteback();
}

void AtomicFileWriter::StartWriteback() {
  errno = 0;
  if (std::fflush(file_) != 0) Fail(errno);
#if defined(__linux__)
  // Only a request: the disk starts on the bytes while the rest is made,
  // and Complete's sync waits for less. Where the system cannot (or will
  // not), the sync does it all, as without the request.
  ::sync_file_range(fileno(file_), static_cast<off_t>(handedOver_),
                    static_cast<off_t>(written_ - handedOver_), SYNC_FILE_RANGE_WRITE);
#endif
  handedOver_ = written_;
}

void AtomicFileWriter::Complete() {
  if (completed_) return;
  if (!file_) throw FileError(target_, Reason(EBADF));
  errno = 0;
  if (std::fflush(file_) != 0) Fail(errno);
#ifdef VENDROLA_HAVE_FSYNC
  // On disk before the rename makes it visible. File systems that cannot
  // sync (EINVAL, ENOTSUP, EROFS) are not an error; a failed sync is.
  if (!inPlace_ && ::fsync(fileno(file_)) != 0 && errno != EINVAL && errno != ENOTSUP &&
      errno != EROFS) {
    Fail(errno);
  }
#endif
  errno = 0;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) Fail(errno);
  completed_ = true;
}

void AtomicFileWriter::Commit() {
  Complete();
  if (!inPlace_) {
    try {
      ReplaceFile(tempPath_, finalPath_);
    } catch (const FileError& e) {
      Discard();
      throw FileError(target_, e.Reason());
    }
    tempPath_.clear();
  }
  committed_ = true;
}

std::string FinalPath(const std::string& name) {
  fs::path path(name);
  std::error_code ec;
  for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++links) {
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return path.string();
}

void ReplaceFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  const std::string path = FinalPath(to);
  const fs::file_status old = fs::status(path, ec);
  if (!ec && fs::is_regular_file(old)) {
    fs::permissions(from, old.permissions(), fs::perm_options::replace, ec);
  }
  errno = 0;
  if (std::rename(from.c_str(), path.c_str()) != 0) throw FileError(to, Reason(errno));
}

void CheckFileName(const std::string& path) {
  const fs::path p(path);
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  long most = 255;
#ifdef VENDROLA_HAVE_FSYNC
  errno = 0;
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (limit > 0) most = limit;
#endif
  if (p.filename().string().size() > static_cast<std::size_t>(most)) {
    throw FileError(path, Reason(ENAMETOOLONG));
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

void WriteFileAtomically(const std::string& fileName, const std::string& text) {
  AtomicFileWriter out(fileName);
  out.Write(text);
  out.Commit();
}
