#pragma once
// The command resource: the printer's command groups (job start, page start and end, repeat
// mode, job end, ...) read once from the file named by internal value 268 (settings key CR), each
// command rebuilt from its items whenever its group is sent.
//
// Contract:
// - Load reads the whole file and parses it from memory. On false, FormatErrorFlag() tells the
//   two failures apart: still set, the path was null or the file could not be opened; cleared,
//   the file was read but holds no valid command resource. A failed load leaves no groups.
// - Every count and length of the file is checked against the bytes left before anything is
//   allocated for it; a field cut short fails the load.
// - Send writes every command of the group that yields bytes in its own sink call. A command that
//   cannot be built (a required value absent, an unsupported type code, an item larger than the
//   buffer) is left out and the others still go. The first refused command stops the group.
// - One resource belongs to one output stage and is not shared between threads.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "CommandItem.h"
#include "ParamTypes.h"
#include "SpoolSink.h"
#include "TrovErrors.h"

namespace pipeline {

inline constexpr char kCommandResourceSignature[] = "COMRES_";
inline constexpr uint32_t kNoGroupId = 0xFFFFFFFFu;
// Far above any printer's command set; a larger file is refused as a wrong file.
inline constexpr uint64_t kCommandResourceMaxBytes = 64u << 20;

class Command {
public:
  CommandItemList& Items() { return items_; }
  const CommandItemList& Items() const { return items_; }

private:
  CommandItemList items_;
};

class CommandGroup {
public:
  explicit CommandGroup(int32_t id) : id_(id) {}
  int32_t Id() const { return id_; }
  std::vector<std::unique_ptr<Command>>& Commands() { return commands_; }
  const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }

private:
  int32_t id_;
  std::vector<std::unique_ptr<Command>> commands_;
};

class CommandResource {
public:
  bool Load(const char* path, void* valueContext, GetValueCallback valueFunc);
  // The parse step of Load, on the file's bytes; a failure clears the format-error flag.
  bool Parse(std::span<const uint8_t> file, void* valueContext, GetValueCallback valueFunc);
  // TROV_OK, also when no group has the id; TROV_ERR_MEMORY when the buffer cannot be had;
  // TROV_ERR_SPOOL when the sink refused a command.
  TrovResult Send(int32_t groupId, SpoolSink& sink) const;

  int32_t Version() const { return version_; }
  int32_t FormatErrorFlag() const { return formatErrorFlag_; }
  const std::vector<std::unique_ptr<CommandGroup>>& Groups() const { return groups_; }
  // The buffer a send of the group takes: the largest sum of its commands' current item sizes.
  int64_t SendCapacity(const CommandGroup& group) const;

private:
  std::vector<std::unique_ptr<CommandGroup>> groups_;
  int32_t version_ = 0;
  int32_t formatErrorFlag_ = 0;
};

// How the creating output stage reports a false Load: the code and the message format (one %s,
// the path).
struct CommandResourceLoadFailure {
  TrovResult code;
  const char* format;
};
CommandResourceLoadFailure LoadFailureOf(const CommandResource& resource);

} // namespace pipeline
