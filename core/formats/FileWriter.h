// Writing a file so that a failure never leaves a half-written file in the
// place of a good one.
//
// The bytes go to a temporary file in the target's folder (named as
// formats/Temporaries.h says, after the target, this process and this host;
// those of the same target left by a killed process of this host are removed
// first); Commit() flushes
// and closes it, checking every step, and then renames it over the target.
// Any failure throws FileError (the target's name as given, and the system's
// reason), removes the temporary file and leaves the old target untouched.
// The destructor of a writer that was not committed removes the temporary
// file, so an exception from anywhere between construction and Commit()
// (std::bad_alloc from a computation, say) leaves nothing behind either.
//
// Targets that exist and are devices (/dev/full, /dev/stdout, /dev/null)
// cannot be replaced by renaming; they are written in place, still with
// every write and the close checked. A pipe or a socket is refused: a
// write to a pipe that nobody reads would wait forever. A symbolic link is
// followed: the file it points to is replaced and the link stays a link. An
// existing regular target's permission bits are given to its replacement.
// The target "-" is standard output, written in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "formats/FileError.h"

class AtomicFileWriter {
 public:
  // Creates the temporary file (or opens a non-regular target). Throws
  // FileError when that is impossible: a missing folder, a folder that is
  // not writable, a path below a regular file, a target that is a folder.
  explicit AtomicFileWriter(std::string target);
  ~AtomicFileWriter();

  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends bytes. Throws FileError on failure; the writer is then spent and
  // its temporary file removed.
  void Write(const void* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }

  // Flushes, syncs and closes the file and moves it over the target. Throws
  // FileError on failure; the old target is then unchanged.
  void Commit();

  // Commit's first half: flushes, syncs and closes the file, so that the
  // files of a set can all be complete before the first is renamed. Commit
  // then only renames. Throws as Commit.
  void Complete();

  const std::string& Target() const { return target_; }

  // The temporary file's name (empty when writing in place), for a library
  // that writes the file by name: nothing is then written through Write(),
  // and Commit() syncs, closes and renames what the library wrote.
  const std::string& TempPath() const { return tempPath_; }

 private:
  // Written bytes handed to the system's writeback at every WritebackBytes,
  // so that the sync at the end does not wait for the whole file
  static constexpr std::size_t WritebackBytes = std::size_t{8} << 20;
  void StartWriteback();
  [[noreturn]] void Fail(int err);
  void Discard() noexcept;

  std::string target_;      // the name the caller gave, for messages
  std::string finalPath_;   // the file that the rename replaces (links followed)
  std::string tempPath_;    // empty when writing in place
  std::FILE* file_ = nullptr;
  std::size_t written_ = 0, handedOver_ = 0;  // bytes through Write, and handed to writeback
  bool inPlace_ = false;
  bool completed_ = false;
  bool committed_ = false;
};

// The file that a write of `path` replaces: `path` with its symbolic links
// followed, also one to a file that does not exist yet (at most 40 links).
std::string FinalPath(const std::string& path);

// Moves the complete file `from` over `to` as a write's last step: a link
// `to` is followed (the file it points to is replaced), the permission
// bits of an existing regular `to` are given to the new file. Throws
// FileError (`to` and the system's reason).
void ReplaceFile(const std::string& from, const std::string& to);

// Throws FileError (the name and "File name too long") when the file name
// of `path` is longer than its folder takes: checked for every file of a
// set before the first is written.
void CheckFileName(const std::string& path);

// True when both names exist and are one file (the same device and inode,
// links followed): an output that would replace an input.
bool SameFile(const std::string& a, const std::string& b);

// Writes `text` to `fileName` through an AtomicFileWriter.
void WriteFileAtomically(const std::string& fileName, const std::string& text);
