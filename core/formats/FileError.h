// The one error type of the core's file routines: the file's name and the
// system's reason, ready for a message box or a stderr line.
#pragma once

#include <stdexcept>
#include <string>

class FileError : public std::runtime_error {
 public:
  FileError(std::string path, std::string reason)
      : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};
