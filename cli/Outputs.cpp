/*
 * Guards a command's output in two steps: no file may be its own input planet, then the lock is
 * taken and returned.
 */
#include "Outputs.h"

#include "Interrupts.h"
#include "formats/FileError.h"
#include "formats/FileWriter.h"

namespace CliOutputs {

std::unique_ptr<Outputs::OutputLock> Claim(const std::string& out,
                                           const std::vector<std::string>& files,
                                           const std::string& planet, bool noWait) {
  // Comes before the lock, so a refusal here is immediate and does not wait for another writer.
  for (const std::string& file : files) {
    if (SameFile(file, planet)) {
      throw FileError(file, "is the planet file " + planet +
                                " that it is made from; write it under another name");
    }
  }
  return std::make_unique<Outputs::OutputLock>(Outputs::LockedOutput(out, files), !noWait,
                                               Interrupts::CancelFlag());
}

}  // namespace CliOutputs
