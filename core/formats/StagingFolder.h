// A hidden folder beside a target in which the several files of one result
// are made, so that they appear together or not at all.
//
// The folder is ".NAME.vendrola-PID-HOST-RANDOM.partial" beside the target
// NAME (formats/Temporaries.h), so threads of one process each have their own;
// folders of NAME left by processes of this host that are gone are removed
// first. Files are made in it under their final names (Place) and moved
// into the target's folder by MoveIntoPlace once all are complete, as
// AtomicFileWriter moves its file: links followed, permissions kept. The
// destructor removes the folder with whatever it still holds, so a failure
// or a cancellation leaves none of the files and the old ones unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class StagingFolder {
 public:
  // Throws FileError (the target's name) when the folder cannot be made.
  explicit StagingFolder(const std::string& fileName);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Where the file `name` (its folder ignored) is made. Throws FileError
  // when the name is too long for the target's folder, before anything of
  // it is written.
  std::string Place(const std::string& name) const;

  // Moves every file made into the target's folder, those named in `last`
  // (file names) after all others, in that order: the file that a reader
  // opens first (a glTF's JSON, a mosaic) appears once the files it names
  // are there. Throws FileError (the file's final name) when a rename
  // fails.
  void MoveIntoPlace(const std::vector<std::string>& last = {});

 private:
  std::filesystem::path target_, path_;
};
