/*
 * Checks how AtomicFileWriter and WriteFileAtomically put bytes into a target. Written bytes stay
 * out of a regular target until Commit, and a writer that ends without one, or fails midway,
 * leaves the old content and no extra file in the folder. Tests therefore compare both the text
 * and the folder's names, each in a temporary folder of its own. Failures surface as FileError,
 * whose Reason is the system's message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "formats/FileWriter.h"

using testfiles::ReadText;
using testfiles::TempDir;
using testfiles::WriteText;
namespace fs = std::filesystem;

namespace {

// Turns the outcome into a string, so one comparison covers both the wrong reason and no failure
// at all. Exceptions other than FileError pass through and fail the test.
std::string ReasonOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e.Reason();
  }
  return "no error";
}

}  // namespace

TEST(FileWriter, CommitReplacesTheTarget) {
  TempDir dir;
  const std::string file = dir.File("a.txt");
  WriteText(file, "old");
  {
    AtomicFileWriter out(file);
    out.Write("new ");
    EXPECT_EQ(ReadText(file), "old");  // untouched until the commit
    out.Write("text", 4);
    out.Commit();
  }
  EXPECT_EQ(ReadText(file), "new text");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
}

// A file of several writeback steps (the bytes handed to the system while
// more are written) is the bytes written, in order.
TEST(FileWriter, LongFileInPiecesIsWhole) {
  TempDir dir;
  const std::string file = dir.File("long.bin");
  std::string expected;
  {
    AtomicFileWriter out(file);
    for (int piece = 0; piece < 7; ++piece) {
      // Each piece is 3 MiB plus one byte, so later pieces start off any round boundary; the seven
      // make 22020103 bytes. A letter per piece makes a swap or loss visible.
      const std::string bytes((std::size_t{3} << 20) + 1, static_cast<char>('a' + piece));
      out.Write(bytes);
      expected += bytes;
    }
    out.Commit();
  }
  // EXPECT_TRUE keeps a failure from printing two strings of about 21 MiB.
  EXPECT_TRUE(ReadText(file) == expected);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"long.bin"});
}

TEST(FileWriter, NoCommitNoChange) {
  TempDir dir;
  const std::string file = dir.File("a.txt");
  WriteText(file, "old");
  try {
    AtomicFileWriter out(file);
    out.Write("half");
    // Unwinding destroys the writer before the handler runs, so the checks below see the folder
    // after its cleanup.
    throw std::runtime_error("computation failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadText(file), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
}

TEST(FileWriter, KeepsPermissionsAndLinks) {
  TempDir dir;
  const std::string file = dir.File("a.txt");
  const std::string link = dir.File("link.txt");
  WriteText(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("a.txt", link);
  WriteFileAtomically(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(file), "new");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file gets the usual permissions, not those of a private temporary.
  const mode_t old = umask(022);
  WriteFileAtomically(dir.File("b.txt"), "b");
  umask(old);
  EXPECT_EQ(fs::status(dir.File("b.txt")).permissions(), static_cast<fs::perms>(0644));
}

TEST(FileWriter, DevicesAreWrittenInPlace) {
  // A file moved over a device path would turn the device into a regular file, which the
  // is_character_file checks would catch.
  WriteFileAtomically("/dev/null", "nothing");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(ReasonOf([] { WriteFileAtomically("/dev/full", "x"); }), "No space left on device");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(FileWriter, FailuresSayWhy) {
  TempDir dir;
  const std::string regular = dir.File("regular");
  WriteText(regular, "keep");
  EXPECT_EQ(ReasonOf([&] { AtomicFileWriter out(dir.File("no/such/folder/x")); }),
            "No such file or directory");
  EXPECT_EQ(ReasonOf([&] { AtomicFileWriter out(regular + "/x"); }), "Not a directory");
  EXPECT_EQ(ReasonOf([&] { AtomicFileWriter out(dir.Path().string()); }), "Is a directory");
  EXPECT_EQ(ReasonOf([&] { AtomicFileWriter out(""); }), "No such file or directory");
  EXPECT_EQ(ReadText(regular), "keep");
}

TEST(FileWriter, WriteFailingMidwayKeepsTheOldFile) {
  TempDir dir;
  const std::string file = dir.File("a.bin");
  WriteText(file, "old");
  const std::string big(300000, 'x');
  {
    // The limit lies between the old file's 3 bytes and the 300000 to be written, so the write
    // fails partway.
    testfiles::FileSizeLimit limit(100000);
    EXPECT_EQ(ReasonOf([&] { WriteFileAtomically(file, big); }), "File too large");
  }
  EXPECT_EQ(ReadText(file), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.bin"});
}

TEST(FileWriter, SpentWriterRefusesFurtherWrites) {
  TempDir dir;
  AtomicFileWriter out(dir.File("a"));
  out.Write("a");
  out.Commit();
  EXPECT_THROW(out.Write("b"), FileError);
  EXPECT_THROW(out.Commit(), FileError);
  EXPECT_EQ(ReadText(dir.File("a")), "a");
}
