// Names of the temporary files and folders made beside a target while it is
// written, and the sweep of those that a killed writer left behind.
//
// A temporary of the target NAME is called
//   .NAME.vendrola-PID-HOST-RANDOM.tmp      (a file)
//   .NAME.vendrola-PID-HOST-RANDOM.tmp.X    (a file made with it: X one of
//                                            Companions, what GDAL or the
//                                            writer appends)
//   .NAME.vendrola-PID-HOST-RANDOM.partial  (a folder of a map's files)
//   .NAME.vendrola-lock                     (the lock of NAME's writers,
//                                            formats/OutputLock.h)
// PID is the writer's process id, HOST its host name (characters other than
// letters, digits, '.', '_' and '-' as '_'), RANDOM 12 hex digits, so that
// writers in one process never pick the same name. A NAME too long to leave
// room for the rest within a file name's 255 bytes is cut short.
//
// A writer that is killed outright (SIGKILL, a power loss) cannot remove its
// temporaries; the next writer of the same target removes those of its own
// host whose process is gone. Temporaries of other hosts (a shared file
// system) and of live processes are never touched: their owner may be
// writing them now. A lock file that no writer holds goes too.
#pragma once

#include <string>
#include <string_view>

namespace Temporaries {

// A fresh name (no folder) for a temporary of the file `targetName` (its
// file name, no folder); `suffix` is ".tmp" or ".partial".
std::string Name(const std::string& targetName, const char* suffix);

// What is appended to a temporary file's name for the files made with it:
// GDAL's ".aux.xml", the COG's cells and the overviews GDAL computes from
// them, a warped map's equirectangular cells (each with GDAL's ".aux.xml"),
// a globe's buffer.
inline constexpr std::string_view Companions[] = {
    ".aux.xml",          ".cells.tif", ".cells.tif.aux.xml", ".ovr.tmp",
    ".equirect.tif",     ".equirect.tif.aux.xml",
    ".buffer",  // a binary glTF's buffer, before it follows the JSON
};

// `tempPath` (a temporary file's name from Name) with `ending` appended;
// std::logic_error for an ending that is not one of Companions, which the
// sweep would not find.
std::string Companion(const std::string& tempPath, std::string_view ending);

// The name (no folder) of the lock file of the target `targetName`.
std::string LockName(const std::string& targetName);

// Removes, in the folder of `target`, the temporaries of `target` made on
// this host by processes that no longer run. Never throws; what cannot be
// removed stays.
void RemoveStale(const std::string& target);

// This host's name as the temporaries carry it.
std::string HostName();

}  // namespace Temporaries
