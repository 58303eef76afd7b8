/*
 * Starts the print job before opening the file, so a file error always meets a started job. Each
 * failure after the start is kept in one result, which then decides between finishing and
 * cancelling.
 */
#include "FileSender.h"

#include <algorithm>
#include <new>

#include "chartbridge/ChartBridge.h"

namespace chartbridge {

int32_t CopyFileToPrinter(CInputFile& file, platform::RawPrinter& printer, std::vector<uint8_t>& buffer) {
  const int64_t size = file.Size();
  int64_t total = 0;
  // With a 1 MiB buffer, a file of 2.5 MiB is read as 1, 1 and 0.5 MiB; an empty file skips the
  // loop and succeeds.
  while (total < size) {
    // Never past the recorded size: a file that grows meanwhile must not keep the loop going.
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - total));
    const int64_t got = file.Read(buffer.data(), want);
    if (got <= 0) return BRIDGE_ERR_FILE; // a read error, or the file shrank while it was sent
    int64_t taken = 0;
    while (taken < got) {
      const int64_t n = printer.Write(buffer.data() + taken, static_cast<size_t>(got - taken));
      // A count above the offer would end the inner loop as if the piece had been sent.
      if (n <= 0 || n > got - taken) return BRIDGE_ERR_SPOOLER;
      taken += n;
    }
    total += got;
  }
  return BRIDGE_OK;
}

int32_t SendFile(const PrinterOpener& openPrinter, const std::string& printerName,
                 const std::string& filePath, const std::string& documentName) {
  if (printerName.empty() || filePath.empty() || documentName.empty()) return BRIDGE_ERR_ARGUMENT;

  std::unique_ptr<platform::RawPrinter> printer = openPrinter(printerName);
  if (printer == nullptr) return BRIDGE_ERR_SPOOLER;
  if (!printer->StartJob(documentName)) return BRIDGE_ERR_SPOOLER;

  int32_t result = BRIDGE_OK;
  {
    CInputFile file;
    if (!file.Open(filePath)) {
      result = BRIDGE_ERR_FILE;
    } else {
      std::vector<uint8_t> buffer;
      // Caught here so that a failed allocation still reaches CancelJob below.
      try {
        buffer.assign(kCopyBufferSize, 0);
      } catch (const std::bad_alloc&) {
        result = BRIDGE_ERR_MEMORY;
      }
      if (result == BRIDGE_OK) result = CopyFileToPrinter(file, *printer, buffer);
    }
  }
  // A job that cannot be finished is cancelled as well.
  if (result == BRIDGE_OK && !printer->FinishJob()) result = BRIDGE_ERR_SPOOLER;
  if (result != BRIDGE_OK) printer->CancelJob();
  return result;
}

} // namespace chartbridge
