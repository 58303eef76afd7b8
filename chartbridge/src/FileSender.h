#pragma once
// Sending a file, unchanged, to a printer as one raw job.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InputFile.h"
#include "platform/PrintSpooler.h"

namespace chartbridge {

constexpr size_t kCopyBufferSize = 1024 * 1024;

// How the bridge reaches a printer by name; the exports use the system's print spooler.
using PrinterOpener = std::function<std::unique_ptr<platform::RawPrinter>(const std::string& printerName)>;

// Copies the open file's recorded size to the started job, a buffer-full at a time, offering the
// printer the rest of each piece until it has taken it all. 0, BRIDGE_ERR_FILE when a read fails
// or the file ends early, BRIDGE_ERR_SPOOLER when the printer takes nothing.
int32_t CopyFileToPrinter(CInputFile& file, platform::RawPrinter& printer, std::vector<uint8_t>& buffer);

// The whole send: open the printer, start the job, copy, finish; any failure after the start
// cancels the job, so nothing half-sent is printed.
int32_t SendFile(const PrinterOpener& openPrinter, const std::string& printerName,
                 const std::string& filePath, const std::string& documentName);

} // namespace chartbridge
