// The headless tool's claim on the files a command writes, made once its
// options are read and before any computation: each file is refused when it
// is the command's input planet (one file under two names, or through a
// link), and the output is locked against other writers of it
// (formats/OutputLock.h) until the command ends. --no-wait fails at once,
// naming the other writer, instead of waiting for it; a signal ends the
// wait as it ends a computation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/OutputLock.h"

namespace CliOutputs {

// `files`: every file the command writes (locked as Outputs::LockedOutput
// says). `planet` empty when there is no
// input. Throws FileError.
std::unique_ptr<Outputs::OutputLock> Claim(const std::string& out,
                                           const std::vector<std::string>& files,
                                           const std::string& planet, bool noWait);

}  // namespace CliOutputs
