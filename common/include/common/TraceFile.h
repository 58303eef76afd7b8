#pragma once
// The trace-file writer shared by the pipeline, halftone and microweave modules: every trace
// write opens its file, appends and closes it again, so several writers (threads or modules)
// can append to one file in turn and the files can be read while a job runs. Nothing here
// reports failure beyond a null or zero result: a trace that cannot be written is dropped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

// Open modes, numbered as the trace files of the system number them.
enum TraceFileMode : int8_t {
  kTraceRead = 1,         // "r"
  kTraceWrite = 2,        // "w"
  kTraceReadUpdate = 3,   // "r+"
  kTraceWriteUpdate = 4,  // "w+"
  kTraceAppendUpdate = 5, // "a+"
  kTraceReadBinary = 6,   // "rb"
  kTraceWriteBinary = 7,  // "wb"
  kTraceReadBinaryUpdate = 8,
  kTraceWriteBinaryUpdate = 9,
  kTraceAppendBinary = 10, // "ab+": binary dumps
  kTraceReadText = 11,
  kTraceWriteText = 12,
  kTraceReadTextUpdate = 13,
  kTraceWriteTextUpdate = 14,
  kTraceAppendText = 15, // "at+": text traces and the error log
};

// Capacity of path buffers and of the last-error text.
inline constexpr size_t kTracePathCapacity = 260;
inline constexpr size_t kErrorTextCapacity = 2048;

class TraceFile {
public:
  TraceFile(std::string path, int8_t mode) : path_(std::move(path)), mode_(mode) {}
  ~TraceFile() { Close(); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Closes an open stream, then opens the path in the mode; false for a mode outside 1..15 and
  // for a path that names no regular file (a FIFO or a device is never waited on).
  bool Open();
  size_t Read(void* buffer, size_t length);
  size_t Write(const void* data, size_t length);
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  int8_t Mode() const { return mode_; }
  const std::string& Path() const { return path_; }
  // The open stream, for seek and tell; null when closed.
  std::FILE* Stream() const { return file_; }

private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int8_t mode_;
};

bool IsRegularFile(const char* path);
// Size of a regular file; 0 for a null path or one that names no regular file. Files of 4 GiB
// or more give 0xFFFFFFFF.
uint32_t FileSize(const char* path);

// A trace file open for appending text, or null. Both the allocation and the open are tried up to
// ten times, 100 ms apart, so an unwritable path costs about a second.
std::unique_ptr<TraceFile> OpenTraceFile(const char* path);
void CloseTraceFile(TraceFile* file);

// depth TABs, then the text as it stands (callers carry their own "\n"); nothing for an empty text.
void WriteTraceLine(const char* text, TraceFile* file, int depth);
// Opens the path once (no retries), writes one piece as WriteTraceLine does, closes.
void WriteTraceOnce(const char* path, const char* text, int depth);
// Appends raw bytes to the path opened once in binary append mode.
void AppendTraceBytes(const char* path, const void* data, size_t length);

// Records the message as the last error text and appends it to the error log, under the lock
// when one is given. Nothing happens without an error-log path or without a message.
void WriteErrorLog(const char* errorLogPath, char (&lastError)[kErrorTextCapacity], const char* message,
                   std::mutex* lock);
