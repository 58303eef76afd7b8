#pragma once
// Builds command resource files ("COMRES_" + version) item by item, written from the format's
// description: groups of commands of items, every count and length filled in. A raw mode writes
// declared counts that differ from what follows and items with any header and body, for files
// that must fail to load; CutTo makes a file end early.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

enum ComresKind : uint32_t { kComresLiteral = 0, kComresParameter = 1, kComresComputed = 2, kComresRepeat = 3 };
enum ComresComputedKind : uint32_t { kComresLength = 0, kComresChecksum = 1 };

// The header fields after the kind; a version writes only those it has (100: format; 101: and
// optional; 110: and byte order).
struct ComresItemOptions {
  uint32_t format = 0;
  uint32_t optional = 0;
  uint32_t byteOrder = 0; // 2: big-endian
};

class CommandResourceBuilder {
public:
  // Three characters of version: "100", "101", "110" or anything else for a refused file.
  explicit CommandResourceBuilder(std::string version = "110");

  CommandResourceBuilder& Group(uint32_t id);
  CommandResourceBuilder& Command();
  CommandResourceBuilder& Literal(const std::vector<uint8_t>& bytes, ComresItemOptions options = {});
  CommandResourceBuilder& Parameter(uint32_t id, ComresItemOptions options, uint32_t length = 0, uint8_t padFlag = 0,
                                    uint8_t padByte = 0);
  CommandResourceBuilder& Length(uint32_t first, uint32_t last, ComresItemOptions options);
  CommandResourceBuilder& Checksum(uint32_t first, uint32_t last, ComresItemOptions options);
  CommandResourceBuilder& Repeat(const std::vector<uint8_t>& bytes, uint32_t count, ComresItemOptions options = {});

  // Raw mode: an item of any kind with the body as given, and counts written in place of the
  // real ones (the file's groups, the current group's commands, the current command's items).
  CommandResourceBuilder& RawItem(uint32_t kind, ComresItemOptions options, const std::vector<uint8_t>& body);
  CommandResourceBuilder& DeclareGroupCount(uint32_t count);
  CommandResourceBuilder& DeclareCommandCount(uint32_t count);
  CommandResourceBuilder& DeclareItemCount(uint32_t count);

  std::vector<uint8_t> Build() const;
  // Throws std::runtime_error when the file cannot be written whole.
  void Save(const std::string& path) const;

private:
  struct Item {
    uint32_t kind;
    ComresItemOptions options;
    std::vector<uint8_t> body;
  };
  struct CommandRecord {
    std::vector<Item> items;
    int64_t declaredItems = -1;
  };
  struct GroupRecord {
    uint32_t id;
    std::vector<CommandRecord> commands;
    int64_t declaredCommands = -1;
  };
  CommandRecord& CurrentCommand();

  std::string version_;
  int header_fields_;
  std::vector<GroupRecord> groups_;
  int64_t declaredGroups_ = -1;
};

// The first size bytes of a file.
std::vector<uint8_t> CutTo(std::vector<uint8_t> file, size_t size);

// The sample printer's command resource ("commands.res", version 110).
CommandResourceBuilder SampleCommandResource();

} // namespace testkit
