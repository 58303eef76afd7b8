#pragma once
// Raw print jobs on a named printer of the print server.
//
// Contract:
// - OpenRawPrinter() connects to the default print server (CUPS) and gives null when the server
//   cannot be reached or has no printer or class of that name.
// - StartJob() creates one job whose title and only document carry documentName; the document is
//   raw data, sent to the device unconverted. One job per printer object.
// - Write() offers bytes to the started job and gives the count the spooler took (1..size), or a
//   value <= 0 when the job cannot take more; callers offer the rest again.
// - FinishJob() closes the document and gives true once the server has accepted the job. A job
//   that was given no data has nothing to print: it is withdrawn, and FinishJob() gives true.
// - CancelJob() removes a started, unfinished job so that nothing of it is printed. Destroying a
//   printer whose job is started and unfinished cancels that job.
// - Descriptors opened here are close-on-exec, so programs started meanwhile do not inherit them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class RawPrinter {
public:
  virtual ~RawPrinter() = default;
  virtual bool StartJob(std::string_view documentName) = 0;
  virtual int64_t Write(const uint8_t* data, size_t size) = 0;
  virtual bool FinishJob() = 0;
  virtual void CancelJob() = 0;
};

std::unique_ptr<RawPrinter> OpenRawPrinter(std::string_view printerName);

} // namespace platform
