/*
 * Checks the path text helpers, the file status queries, folder creation and the opening functions
 * against real files. The path tests work on strings alone, while the others use a fixture whose
 * temp_ member supplies a folder and the paths in it. Opening is tested from both sides: a regular
 * file has to give a usable descriptor or stream, and a list of unopenable paths from the testkit
 * has to be refused. Links are treated differently by purpose, since the regular-file opens go
 * through them and the no-follow open must not.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using testkit::TempDirTest;

TEST(PathText, JoinAcceptsBothSeparators) {
  // A separator of either kind at the end of the left part is not doubled, and backslashes come
  // out as slashes. A right part that begins with a separator replaces the left part, so "dir" and
  // "\tmp\trovlog" give "/tmp/trovlog".
  struct Case { const char* a; const char* b; const char* joined; } cases[] = {
      {"dir", "file", "dir/file"},
      {"dir/", "file", "dir/file"},
      {"dir\\", "file", "dir/file"},
      {"C:\\res", "sub\\x.dat", "C:/res/sub/x.dat"},
      {"", "file", "file"},
      {"dir", "/abs/file", "/abs/file"},
      {"dir", "\\tmp\\trovlog", "/tmp/trovlog"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(PathText, ParentFolder) {
  EXPECT_EQ(platform::ParentFolder("a\\b\\c.ini"), "a/b");
  // The root keeps its slash, which tells a file directly under it from a bare name, whose parent
  // is the empty string.
  EXPECT_EQ(platform::ParentFolder("/c.ini"), "/");
  EXPECT_EQ(platform::ParentFolder("c.ini"), "");
}

TEST_F(TempDirTest, StatusOfFilesAndFolders) {
  std::string file = temp_.Write("f.txt", "abc");
  EXPECT_TRUE(platform::IsRegularFile(file));
  EXPECT_FALSE(platform::IsDirectory(file));
  EXPECT_TRUE(platform::IsDirectory(temp_.Path()));
  EXPECT_FALSE(platform::IsRegularFile(temp_.Path()));
  EXPECT_EQ(platform::FileSize(file), 3);
  // A missing file gives -1, a value that no real size can take.
  EXPECT_EQ(platform::FileSize(temp_.File("missing")), -1);
  EXPECT_FALSE(platform::Exists(temp_.File("missing")));
  EXPECT_FALSE(platform::Exists(""));
}

TEST_F(TempDirTest, CreatesFolderTrees) {
  std::string deep = temp_.Path() + "\\a\\b\\c";
  EXPECT_TRUE(platform::CreateDirectories(deep));
  EXPECT_TRUE(platform::IsDirectory(temp_.File("a/b/c")));
  EXPECT_TRUE(platform::CreateDirectories(deep)); // already there
  // A regular file stands where a parent folder is needed, so the tree below it cannot be made.
  std::string file = temp_.Write("plain", "x");
  EXPECT_FALSE(platform::CreateDirectories(file + "/sub"));
}

TEST_F(TempDirTest, PrivateFolderMustBeOwnDirectoryNotALink) {
  EXPECT_TRUE(platform::IsPrivateFolder(temp_.Path()));
  EXPECT_TRUE(platform::IsPrivateFolder(temp_.Path() + "/"));
  // The link points to the very folder that was accepted above, so only its being a link can cause
  // the refusal.
  std::filesystem::create_directory_symlink(temp_.Path(), temp_.File("link"));
  EXPECT_FALSE(platform::IsPrivateFolder(temp_.File("link")));
  EXPECT_FALSE(platform::IsPrivateFolder(temp_.Write("file", "x")));
  EXPECT_FALSE(platform::IsPrivateFolder(temp_.File("missing")));
  // As root the process would itself own "/", and the expectation would no longer be about a
  // folder of another user.
  if (::geteuid() != 0) {
    EXPECT_FALSE(platform::IsPrivateFolder("/")); // owned by root
  }
}

TEST_F(TempDirTest, WritingStreamsDoNotFollowLinks) {
  std::string target = temp_.Write("target.log", "keep");
  std::filesystem::create_symlink(target, temp_.File("trace.log"));
  // The target exists and is an ordinary file, so an open that followed the link would succeed;
  // its unchanged text then shows that nothing was written through it.
  EXPECT_EQ(platform::OpenStreamNoFollow(temp_.File("trace.log"), "at+"), nullptr);
  EXPECT_EQ(testkit::ReadFileText(target), "keep");

  std::FILE* fresh = platform::OpenStreamNoFollow(temp_.File("fresh.log"), "at+");
  ASSERT_NE(fresh, nullptr);
  std::fputs("line\n", fresh);
  std::fclose(fresh);
  // The second open finds an existing file and has to append: a truncating open would lose "line"
  // from the text read back below.
  std::FILE* again = platform::OpenStreamNoFollow(temp_.File("fresh.log"), "ab+");
  ASSERT_NE(again, nullptr);
  std::fputs("more\n", again);
  std::fclose(again);
  EXPECT_EQ(testkit::ReadFileText(temp_.File("fresh.log")), "line\nmore\n");
  EXPECT_EQ(platform::OpenStreamNoFollow(temp_.File("fresh.log"), "x"), nullptr);
}

// A FIFO in a file's place once stalled the open for good, and /dev/zero was read without end.
TEST_F(TempDirTest, EveryOpenTakesOnlyARegularFileAndNeverWaits) {
  const std::string file = temp_.Write("file.bin", "abc");
  std::filesystem::create_symlink(file, temp_.File("link.bin"));
  for (const std::string& path : {file, temp_.File("link.bin")}) {
    const int fd = platform::OpenRegularFile(path, O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    // Blocking again once open, and not handed to programs the process starts.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    std::FILE* stream = platform::OpenRegularStream(path, "rb");
    ASSERT_NE(stream, nullptr) << path;
    std::fclose(stream);
  }
  for (const testkit::UnreadableFile& bad : testkit::UnopenableFiles(temp_)) {
    SCOPED_TRACE(bad.what);
    // Cleared for each path, so that a non-zero value after the failed open comes from that call
    // and not from an earlier row.
    errno = 0;
    EXPECT_EQ(platform::OpenRegularFile(bad.path, O_RDONLY), -1);
    EXPECT_NE(errno, 0);
    EXPECT_EQ(platform::OpenRegularStream(bad.path, "rb"), nullptr);
    // Writers too: a FIFO with no reader would stall a write open, one with a reader take a trace.
    EXPECT_EQ(platform::OpenStreamNoFollow(bad.path, "ab"), nullptr);
    // "r+b" asks for write access without creating anything, which covers the update modes beside
    // the append mode above.
    EXPECT_EQ(platform::OpenRegularStream(bad.path, "r+b"), nullptr);
  }
  EXPECT_EQ(platform::OpenRegularFile(temp_.File("missing"), O_RDONLY), -1);
  // This reads the errno of the open just above, so no other call that may change errno can go
  // between the two lines.
  EXPECT_EQ(errno, ENOENT);
}

} // namespace
