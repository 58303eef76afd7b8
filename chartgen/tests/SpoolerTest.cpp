/*
 * These tests cover the choice between a file and a shared-memory spooler by name, and then the
 * behaviour of each. CreateSpooler picks the class, Open attaches it to its target, and
 * WriteToSpooler passes blocks on, giving 1 when a block is taken and 0 when it is not. A file job
 * has to end with Finish for its output to appear; a section shows its data at once, behind a
 * running byte count. TestSection plays the host, which creates the section before the spooler
 * opens it and reads it through a mapping of its own.
 */
#include "Spooler.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "testkit/TempDir.h"

namespace {

using namespace chartgen;

// A section made the way the host makes one, removed at the end of the test.
class TestSection {
public:
  // The process id and the serial number keep names apart between parallel runs and within one
  // run, and O_EXCL makes a clash fail rather than share a section. Extending a new section with
  // ftruncate fills it with zeros, so the count starts at 0. The section outlives the closed
  // descriptor until the destructor unlinks it.
  explicit TestSection(size_t size) : name_("chartgen_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial_)) {
    const int fd = shm_open(("/" + name_).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
    size_ = size;
  }
  ~TestSection() { shm_unlink(("/" + name_).c_str()); }
  const std::string& Name() const { return name_; }

  std::vector<uint8_t> Bytes() const {
    const int fd = shm_open(("/" + name_).c_str(), O_RDONLY, 0);
    std::vector<uint8_t> bytes(size_);
    void* view = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    std::memcpy(bytes.data(), view, size_);
    munmap(view, size_);
    close(fd);
    return bytes;
  }
  // The count is in the first eight bytes, lowest byte first, so the loop runs from byte 7 down to
  // byte 0. A count of 150 is stored as 0x96 followed by seven zero bytes.
  uint64_t Count() const {
    const std::vector<uint8_t> b = Bytes();
    uint64_t count = 0;
    for (int i = 7; i >= 0; --i) count = count << 8 | b[static_cast<size_t>(i)];
    return count;
  }

private:
  static inline int serial_ = 0;
  std::string name_;
  size_t size_ = 0;
};

enum class Kind { None, File, Section };

// None stands for a null pointer as well as for a spooler of neither class.
Kind KindOf(const std::unique_ptr<ISpooler>& spooler) {
  if (spooler == nullptr) return Kind::None;
  if (dynamic_cast<CFileSpooler*>(spooler.get()) != nullptr) return Kind::File;
  return dynamic_cast<CMemSpooler*>(spooler.get()) != nullptr ? Kind::Section : Kind::None;
}

TEST(SpoolerChoiceTest, TheNameChoosesTheSpooler) {
  // The ending ".prn" counts in either case, but needs something ahead of it: ".prn" alone gives
  // no spooler. Without the dot, "prn" is an ordinary section name, and so is a name with ".prn"
  // in the middle.
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {
      {"OUT.PRN", Kind::File},        {"chart.prn", Kind::File},   {"x.Prn", Kind::File},
      {"out.prn.bak", Kind::Section}, {"abc", Kind::Section},      {"abcd", Kind::Section},
      {"prn", Kind::Section},         {".prn", Kind::None},        {".PRN", Kind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOf(CreateSpooler(c.name)), c.kind) << c.name;
}

// Only a finished job's file carries the output name; until then the bytes go to a hidden file
// beside it, which a failed job removes.
TEST(FileSpoolerTest, TheOutputNameAppearsOnlyWhenTheJobFinishes) {
  testkit::TempDir dir;
  const std::string path = dir.File("out.prn");
  dir.Write("out.prn", "an earlier chart");
  {
    CFileSpooler spooler;
    ASSERT_TRUE(spooler.Open(path.c_str()));
    EXPECT_FALSE(spooler.Open(path.c_str())); // already open
    EXPECT_EQ(WriteToSpooler(&spooler, "abc", 3), 1);
    // Taken before Finish so that the test can look for this same file afterwards.
    const std::string hidden = std::filesystem::path(spooler.TemporaryPath()).filename().string();
    EXPECT_TRUE(hidden.starts_with(".out.prn.")) << hidden;
    EXPECT_FALSE(hidden.ends_with(".prn")) << hidden;
    EXPECT_EQ(std::filesystem::path(spooler.TemporaryPath()).parent_path(), std::filesystem::path(dir.Path()));
    EXPECT_EQ(testkit::ReadFileText(path), "an earlier chart");
    EXPECT_TRUE(spooler.Finish());
    EXPECT_FALSE(std::filesystem::exists(dir.File(hidden)));
  }
  EXPECT_EQ(testkit::ReadFileText(path), "abc");
  // The folder must be empty before the loop, because the check after it accepts neither an output
  // file nor a leftover hidden one.
  std::filesystem::remove(path);
  for (const bool abandon : {true, false}) {
    CFileSpooler spooler;
    ASSERT_TRUE(spooler.Open(path.c_str()));
    EXPECT_EQ(WriteToSpooler(&spooler, "abcdef", 6), 1);
    if (abandon) spooler.Abandon(); // else destroyed unfinished
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  // This part comes after the emptiness check since it creates a folder itself. The same object is
  // tried twice, first with a missing parent folder and then with a folder that already has the
  // output's name.
  CFileSpooler unopenable;
  EXPECT_FALSE(unopenable.Open(dir.File("no/such/folder/out.prn").c_str()));
  std::filesystem::create_directory(dir.File("folder.prn"));
  EXPECT_FALSE(unopenable.Open(dir.File("folder.prn").c_str()));
  EXPECT_EQ(WriteToSpooler(nullptr, "a", 1), 0); // no spooler
}

TEST(MemSpoolerTest, KeepsTheCountAheadOfTheData) {
  // Eight bytes for the count and exactly 150 for data, so the writes of 100 and 50 fill the
  // section to its last byte.
  TestSection section(8 + 150);
  CMemSpooler spooler;
  ASSERT_TRUE(spooler.Open(section.Name().c_str()));
  std::vector<uint8_t> data(150);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(WriteToSpooler(&spooler, data.data(), 100), 1);
  EXPECT_EQ(section.Count(), 100u);
  EXPECT_EQ(WriteToSpooler(&spooler, data.data() + 100, 50), 1);
  const std::vector<uint8_t> bytes = section.Bytes();
  EXPECT_EQ(section.Count(), 150u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()), data);
  // Full: nothing more is taken and the count stands.
  EXPECT_EQ(WriteToSpooler(&spooler, data.data(), 1), 0);
  EXPECT_EQ(section.Count(), 150u);
}

TEST(MemSpoolerTest, SectionNames) {
  TestSection section(64);
  // One "Local\" or "Global\" prefix is dropped; what remains must be non-empty and free of
  // slashes and backslashes, which is why a second prefix is refused. A valid name without a
  // section behind it fails too, as the spooler does not create one.
  const struct {
    std::string name;
    bool opens;
  } cases[] = {
      {section.Name(), true},
      {"Local\\" + section.Name(), true},
      {"Global\\" + section.Name(), true},
      {"Local\\Global\\" + section.Name(), false},
      {"a/b", false},
      {"Local\\a\\b", false},
      {"", false},
      {"Local\\", false},
      {section.Name() + "_missing", false},
  };
  for (const auto& c : cases) {
    CMemSpooler spooler;
    EXPECT_EQ(spooler.Open(c.name.c_str()), c.opens) << c.name;
  }
  CMemSpooler twice;
  ASSERT_TRUE(twice.Open(section.Name().c_str()));
  EXPECT_FALSE(twice.Open(section.Name().c_str()));
}

} // namespace
