/*
 * Stages output in a sibling folder: the constructor sweeps and creates it, callers write to the
 * paths Place returns, and MoveIntoPlace scans the folder itself, so nothing has to be registered.
 */
#include "formats/StagingFolder.h"

#include <algorithm>

#include "formats/FileError.h"
#include "formats/FileWriter.h"
#include "formats/Temporaries.h"

namespace fs = std::filesystem;

StagingFolder::StagingFolder(const std::string& fileName)
    : target_(fs::absolute(fs::path(fileName)).parent_path()) {
  // Folders of this target that a killed process left behind go first
  Temporaries::RemoveStale(fileName);
  path_ = target_ / Temporaries::Name(fs::path(fileName).filename().string(), ".partial");
  std::error_code ec;
  // An existing folder gives false with no error code, hence the fallback text; another writer's
  // folder is never shared.
  if (!fs::create_directory(path_, ec)) {
    throw FileError(fileName, ec ? ec.message() : "cannot make a folder beside it");
  }
}

StagingFolder::~StagingFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string StagingFolder::Place(const std::string& name) const {
  CheckFileName((target_ / fs::path(name).filename()).string());
  return (path_ / fs::path(name).filename()).string();
}

void StagingFolder::MoveIntoPlace(const std::vector<std::string>& last) {
  std::vector<std::string> names;
  // Names are collected first, since moving files would change the folder while it is iterated.
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // The others in the order of their names, then `last` in its order
  auto rank = [&](const std::string& name) {
    // With `last` {"a.gltf"}, b.bin ranks -1 and a.gltf 0, so b.bin moves first.
    const auto at = std::find(last.begin(), last.end(), name);
    return at == last.end() ? -1 : static_cast<int>(at - last.begin());
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return std::pair(rank(a), a) < std::pair(rank(b), b);
  });
  for (const std::string& name : names) {
    ReplaceFile((path_ / name).string(), (target_ / name).string());
  }
}
