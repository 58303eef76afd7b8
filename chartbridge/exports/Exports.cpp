// The two exported entry points: wide host strings in, UTF-8 inside, a result code out. Nothing
// may leave them as an exception.
#include "ChartJob.h"
#include "FileSender.h"
#include "WideText.h"
#include "chartbridge/ChartBridge.h"
#include "platform/PrintSpooler.h"

namespace {

// The null test comes first, so the dereference only happens on a real pointer; a string of blanks
// counts as non-empty.
bool Empty(const wchar_t* text) { return text == nullptr || *text == L'\0'; }

// Handed to the job code as its printer opener; PrintChart passes it on only after the generator
// has succeeded and a document name is set.
std::unique_ptr<platform::RawPrinter> OpenSystemPrinter(const std::string& name) {
  return platform::OpenRawPrinter(name);
}

} // namespace

// PrintChart returns int32_t and the export returns int, so a generator exit code such as -99
// passes through unchanged.
static_assert(sizeof(int) == 4, "results are 32-bit");

extern "C" int PrintIDFChart(const wchar_t* toolFolder, const wchar_t* options, const wchar_t* printerName,
                             const wchar_t* documentName, const wchar_t* outputPath) {
  try {
    // documentName may be empty, which means make the chart and print nothing, but not null;
    // printerName is required even then.
    if (Empty(toolFolder) || Empty(options) || Empty(printerName) || Empty(outputPath) ||
        documentName == nullptr) {
      return BRIDGE_ERR_ARGUMENT;
    }
    chartbridge::ChartRequest request;
    if (!chartbridge::WideToUtf8(toolFolder, request.toolFolder) ||
        !chartbridge::WideToUtf8(options, request.options) ||
        !chartbridge::WideToUtf8(printerName, request.printerName) ||
        !chartbridge::WideToUtf8(documentName, request.documentName) ||
        !chartbridge::WideToUtf8(outputPath, request.outputPath)) {
      return BRIDGE_ERR_ARGUMENT;
    }
    return chartbridge::PrintChart(request, OpenSystemPrinter);
  } catch (...) {
    return BRIDGE_ERR_MEMORY; // only allocations throw on these paths
  }
}

extern "C" int SendFileToPrinter(const wchar_t* printerName, const wchar_t* filePath, const wchar_t* documentName) {
  // The conversions sit inside the try as well, because growing a std::string can throw.
  try {
    // Here an empty documentName is refused, unlike in PrintIDFChart, since sending is the whole
    // job.
    if (Empty(printerName) || Empty(filePath) || Empty(documentName)) return BRIDGE_ERR_ARGUMENT;
    std::string printer, path, document;
    if (!chartbridge::WideToUtf8(printerName, printer) || !chartbridge::WideToUtf8(filePath, path) ||
        !chartbridge::WideToUtf8(documentName, document)) {
      return BRIDGE_ERR_ARGUMENT;
    }
    return chartbridge::SendFile(OpenSystemPrinter, printer, path, document);
  } catch (...) {
    return BRIDGE_ERR_MEMORY;
  }
}
