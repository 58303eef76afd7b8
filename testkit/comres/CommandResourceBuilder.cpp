#include "testkit/CommandResourceBuilder.h"

#include <cstdio>
#include <stdexcept>

#include "testkit/ByteBuilder.h"

namespace testkit {

namespace {

std::vector<uint8_t> Body(const ByteBuilder& b) { return b.Data(); }

} // namespace

CommandResourceBuilder::CommandResourceBuilder(std::string version) : version_(std::move(version)) {
  header_fields_ = version_ == "100" ? 2 : version_ == "101" ? 3 : 4;
}

CommandResourceBuilder& CommandResourceBuilder::Group(uint32_t id) {
  groups_.push_back(GroupRecord{id, {}, -1});
  return *this;
}

CommandResourceBuilder& CommandResourceBuilder::Command() {
  if (groups_.empty()) throw std::logic_error("a command needs a group");
  groups_.back().commands.emplace_back();
  return *this;
}

CommandResourceBuilder::CommandRecord& CommandResourceBuilder::CurrentCommand() {
  if (groups_.empty() || groups_.back().commands.empty()) throw std::logic_error("an item needs a command");
  return groups_.back().commands.back();
}

CommandResourceBuilder& CommandResourceBuilder::RawItem(uint32_t kind, ComresItemOptions options,
                                                        const std::vector<uint8_t>& body) {
  CurrentCommand().items.push_back(Item{kind, options, body});
  return *this;
}

CommandResourceBuilder& CommandResourceBuilder::Literal(const std::vector<uint8_t>& bytes, ComresItemOptions options) {
  ByteBuilder b;
  b.U32(static_cast<uint32_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
  return RawItem(kComresLiteral, options, Body(b));
}

CommandResourceBuilder& CommandResourceBuilder::Parameter(uint32_t id, ComresItemOptions options, uint32_t length,
                                                          uint8_t padFlag, uint8_t padByte) {
  ByteBuilder b;
  b.U32(id).U32(length).U8(padFlag).U8(padByte);
  return RawItem(kComresParameter, options, Body(b));
}

CommandResourceBuilder& CommandResourceBuilder::Length(uint32_t first, uint32_t last, ComresItemOptions options) {
  ByteBuilder b;
  b.U32(kComresLength).U32(first).U32(last);
  return RawItem(kComresComputed, options, Body(b));
}

CommandResourceBuilder& CommandResourceBuilder::Checksum(uint32_t first, uint32_t last, ComresItemOptions options) {
  ByteBuilder b;
  b.U32(kComresChecksum).U32(first).U32(last);
  return RawItem(kComresComputed, options, Body(b));
}

CommandResourceBuilder& CommandResourceBuilder::Repeat(const std::vector<uint8_t>& bytes, uint32_t count,
                                                       ComresItemOptions options) {
  ByteBuilder b;
  b.U32(static_cast<uint32_t>(bytes.size())).U32(count).Bytes(bytes.data(), bytes.size());
  return RawItem(kComresRepeat, options, Body(b));
}

CommandResourceBuilder& CommandResourceBuilder::DeclareGroupCount(uint32_t count) {
  declaredGroups_ = count;
  return *this;
}

CommandResourceBuilder& CommandResourceBuilder::DeclareCommandCount(uint32_t count) {
  if (groups_.empty()) throw std::logic_error("no group");
  groups_.back().declaredCommands = count;
  return *this;
}

CommandResourceBuilder& CommandResourceBuilder::DeclareItemCount(uint32_t count) {
  CurrentCommand().declaredItems = count;
  return *this;
}

std::vector<uint8_t> CommandResourceBuilder::Build() const {
  ByteBuilder b;
  b.Text("COMRES_").Text(version_);
  auto count = [](int64_t declared, size_t real) {
    return declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(real);
  };
  b.U32(count(declaredGroups_, groups_.size()));
  for (const GroupRecord& g : groups_) {
    b.U32(g.id).U32(count(g.declaredCommands, g.commands.size()));
    for (const CommandRecord& c : g.commands) {
      b.U32(count(c.declaredItems, c.items.size()));
      for (const Item& item : c.items) {
        b.U32(item.kind).U32(item.options.format);
        if (header_fields_ >= 3) b.U32(item.options.optional);
        if (header_fields_ >= 4) b.U32(item.options.byteOrder);
        b.Bytes(item.body.data(), item.body.size());
      }
    }
  }
  return b.Take();
}

void CommandResourceBuilder::Save(const std::string& path) const {
  const std::vector<uint8_t> bytes = Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> CutTo(std::vector<uint8_t> file, size_t size) {
  if (size < file.size()) file.resize(size);
  return file;
}

} // namespace testkit
