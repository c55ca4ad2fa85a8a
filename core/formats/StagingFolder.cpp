/*
 * Builds a result's files in a temporary folder beside the target, then renames them out; whatever
 * was not moved goes with the object.
 */
#include "formats/StagingFolder.h"

#include "formats/FileError.h"
#include "formats/Temporaries.h"

namespace fs = std::filesystem;

// Made absolute first because a bare "map.png" has an empty parent path.
StagingFolder::StagingFolder(const std::string& fileName)
    : target_(fs::absolute(fs::path(fileName)).parent_path()) {
  // Folders of this target that a killed process left behind go first
  Temporaries::RemoveStale(fileName);
  path_ = target_ / Temporaries::Name(fs::path(fileName).filename().string(), ".partial");
  std::error_code ec;
  // False without an error code means the folder already exists; it is refused, not shared.
  if (!fs::create_directory(path_, ec)) {
    throw FileError(fileName, ec ? ec.message() : "cannot make a folder beside it");
  }
}

StagingFolder::~StagingFolder() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string StagingFolder::Place(const std::string& name) const {
  return (path_ / fs::path(name).filename()).string();
}

void StagingFolder::MoveIntoPlace() {
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    const fs::path to = target_ / entry.path().filename();
    std::error_code ec;
    // Replaces an existing file of that name.
    fs::rename(entry.path(), to, ec);
    if (ec) throw FileError(to.string(), ec.message());
  }
}
