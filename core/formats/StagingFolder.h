// A hidden folder beside a target in which the several files of one result
// are made, so that they appear together or not at all.
//
// The folder is ".NAME.vendrola-PID-HOST-RANDOM.partial" beside the target
// NAME (formats/Temporaries.h), so threads of one process each have their own;
// folders of NAME left by processes of this host that are gone are removed
// first. Files are made in it under their final names (Place) and moved
// into the target's folder by MoveIntoPlace once all are complete. The
// destructor removes the folder with whatever it still holds, so a failure
// or a cancellation leaves none of the files and the old ones unchanged.
#pragma once

#include <filesystem>
#include <string>

class StagingFolder {
 public:
  // Throws FileError (the target's name) when the folder cannot be made.
  explicit StagingFolder(const std::string& fileName);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Where the file `name` (its folder ignored) is made.
  std::string Place(const std::string& name) const;

  // Moves every file made into the target's folder. Throws FileError (the
  // file's final name) when a rename fails.
  void MoveIntoPlace();

 private:
  std::filesystem::path target_, path_;
};
