#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "exec/Execution.h"
#include "formats/FileError.h"
#include "formats/OutputLock.h"
#include "formats/Temporaries.h"

using Outputs::OutputLock;
using testfiles::TempDir;
using testfiles::WriteText;
namespace fs = std::filesystem;

TEST(OutputLock, ASecondWriterFailsNamingTheFirstOrWaitsForIt) {
  TempDir dir;
  const std::string target = dir.File("world.gltf");
  const std::string lockFile = dir.File(".world.gltf.vendrola-lock");
  std::optional<OutputLock> first;
  first.emplace(target, true);
  EXPECT_TRUE(first->Held());
  EXPECT_TRUE(fs::exists(lockFile));
  try {
    OutputLock second(target, false);
    ADD_FAILURE() << "a second writer took the lock";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Reason(), "being written by process " + std::to_string(::getpid()));
  }
  // A link to the target is the same output
  fs::create_symlink("world.gltf", dir.File("link.gltf"));
  EXPECT_THROW(OutputLock(dir.File("link.gltf"), false), FileError);

  // A waiting writer takes the lock once the first lets it go (another
  // thread: locks of one process exclude each other as well)
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    const OutputLock second(target, true);
    taken = second.Held();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken.load());
  first.reset();
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"link.gltf"});  // the lock file went too
}

TEST(OutputLock, AWaitEndsWhenCancelled) {
  TempDir dir;
  const std::string target = dir.File("m.png");
  const OutputLock first(target, true);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    cancel = true;
  });
  EXPECT_THROW(OutputLock(target, true, &cancel), Exec::Cancelled);
  canceller.join();
}

TEST(OutputLock, AKilledWritersLockIsTakenAndSwept) {
  TempDir dir;
  const std::string target = dir.File("a.tif");
  const std::string lockFile = dir.File(".a.tif.vendrola-lock");
  // A child takes the lock and dies without letting it go
  const pid_t child = ::fork();
  if (child == 0) {
    const OutputLock held(target, false);
    ::_exit(held.Held() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(lockFile));  // left behind: nobody removed it
  {
    const OutputLock next(target, false);  // released by the kernel
    EXPECT_TRUE(next.Held());
    // A held lock survives the sweep
    Temporaries::RemoveStale(target);
    EXPECT_TRUE(fs::exists(lockFile));
  }
  EXPECT_FALSE(fs::exists(lockFile));
  // A free lock file left behind goes with the sweep
  WriteText(lockFile, "");
  Temporaries::RemoveStale(target);
  EXPECT_FALSE(fs::exists(lockFile));
}

TEST(OutputLock, OutputsThatAreNoFilesAreNotLocked) {
  TempDir dir;
  for (const std::string& target : {std::string("-"), std::string("/dev/null"), dir.Path().string(),
                                    dir.File("missing/a.png")}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(OutputLock(target, false).Held());
  }
  EXPECT_TRUE(dir.Names().empty());
}
