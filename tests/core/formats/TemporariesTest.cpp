#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "formats/FileWriter.h"
#include "formats/Temporaries.h"

using testfiles::TempDir;
using testfiles::WriteText;
namespace fs = std::filesystem;

namespace {

// The id of a process that has ended.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace

TEST(Temporaries, NamesCarryTargetProcessAndHost) {
  const std::string host = Temporaries::HostName();
  const std::string start = ".world.tif.vendrola-" + std::to_string(::getpid()) + "-" + host + "-";
  const std::string a = Temporaries::Name("world.tif", ".tmp");
  const std::string b = Temporaries::Name("world.tif", ".tmp");
  EXPECT_EQ(a.compare(0, start.size(), start), 0) << a;
  EXPECT_EQ(a.size(), start.size() + 12 + 4) << a;
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  EXPECT_NE(a, b);  // two writers of one target in one process
  const std::string folder = Temporaries::Name("m.png", ".partial");
  EXPECT_EQ(folder.substr(folder.size() - 8), ".partial") << folder;
  for (const char c : host) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' ||
                                        c == '_' || c == '-') << host;

  // A target name too long for the rest is cut short, so that even GDAL's
  // ".aux.xml" beside the temporary is a valid file name
  const std::string longName(250, 'n');
  EXPECT_LE((Temporaries::Name(longName, ".tmp") + ".aux.xml").size(), 255u);
  TempDir dir;
  WriteText(dir.File(Temporaries::Name(longName, ".tmp") + ".aux.xml"), "x");
}

TEST(Temporaries, OnlyThoseOfEndedWritersOnThisHostGo) {
  TempDir dir;
  const std::string host = Temporaries::HostName();
  const std::string dead = std::to_string(DeadProcess());
  const std::string me = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  const std::string digits = "-0123456789ab";
  struct Case {
    std::string name;
    bool folder;
    bool stays;
  };
  const std::vector<Case> cases = {
      {".a.tif.vendrola-" + dead + "-" + host + digits + ".tmp", false, false},
      {".a.tif.vendrola-" + dead + "-" + host + digits + ".tmp.aux.xml", false, false},
      {".a.tif.vendrola-" + dead + "-" + host + digits + ".partial", true, false},
      // A live writer: this process, another one
      {".a.tif.vendrola-" + me + "-" + host + digits + ".tmp", false, true},
      {".a.tif.vendrola-" + parent + "-" + host + digits + ".tmp", false, true},
      // Another host, whose processes cannot be asked
      {".a.tif.vendrola-" + dead + "-" + host + "x" + digits + ".tmp", false, true},
      // Another target, and names that are not temporaries
      {".b.tif.vendrola-" + dead + "-" + host + digits + ".tmp", false, true},
      {".a.tif.vendrola-" + dead + "-" + host + digits + ".txt", false, true},
      {".a.tif.vendrola-" + dead + "-" + host + "-0123.tmp", false, true},
      {".a.tif.vendrola-x" + dead + "-" + host + digits + ".tmp", false, true},
      {"a.tif", false, true},
  };
  for (const Case& c : cases) {
    if (c.folder) {
      fs::create_directory(dir.File(c.name));
      WriteText(dir.File(c.name) + "/a_0_0.tif", "part");
    } else {
      WriteText(dir.File(c.name), "x");
    }
  }
  Temporaries::RemoveStale(dir.File("a.tif"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(dir.File(c.name)), c.stays);
  }

  // The atomic writer sweeps before it writes
  WriteText(dir.File(cases[0].name), "x");
  {
    AtomicFileWriter out(dir.File("a.tif"));
    EXPECT_FALSE(fs::exists(dir.File(cases[0].name)));
  }
  EXPECT_TRUE(fs::exists(dir.File(cases[3].name)));
}
