/* The chart print bridge: what a host application calls to make an IDF chart with the chart
 * generator and to send a printer data file, unchanged, to a printer.
 *
 * Strings are wide strings (on Linux one wchar_t holds one Unicode code point); paths are handed
 * to the system as UTF-8. Both functions return 0 on success, one of the codes below, or (from
 * PrintIDFChart) the generator's own non-zero exit code, such as -1, -2, -3 or -99. */
#pragma once

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  BRIDGE_OK = 0,
  BRIDGE_ERR_ARGUMENT = 1,     /* a required argument is null, empty, not Unicode or too long */
  BRIDGE_ERR_NO_GENERATOR = 2, /* no generator program in the tool folder, or it cannot be started */
  BRIDGE_ERR_WAIT = 3,         /* waiting for the generator failed */
  BRIDGE_ERR_HANDLE = 4,       /* releasing the generator process failed */
  BRIDGE_ERR_EXIT_CODE = 5,    /* the generator ended without an exit code (killed by a signal) */
  BRIDGE_ERR_NO_OUTPUT = 6,    /* the generator ended with 0 but did not write the output file */
  BRIDGE_ERR_FILE = 7,         /* the file to print cannot be opened or read to its end */
  BRIDGE_ERR_SPOOLER = 8,      /* the printer is unknown or the print spooler refused the job */
  BRIDGE_ERR_FOLDER = 9,       /* the output folder cannot be created or the output path used */
  BRIDGE_ERR_MEMORY = 10       /* no memory */
};

/* Runs "chartgen" (else "patchgen") from toolFolder with the option string as its arguments, in
 * toolFolder, and waits for it. The options must make it write outputPath. With a non-empty
 * documentName the written file is then sent to printerName. */
__attribute__((visibility("default"))) int PrintIDFChart(const wchar_t* toolFolder,
                                                         const wchar_t* options,
                                                         const wchar_t* printerName,
                                                         const wchar_t* documentName,
                                                         const wchar_t* outputPath);

/* Sends the file byte for byte to the printer as one raw job named documentName. */
__attribute__((visibility("default"))) int SendFileToPrinter(const wchar_t* printerName,
                                                             const wchar_t* filePath,
                                                             const wchar_t* documentName);

typedef int (*PrintIDFChartFn)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                               const wchar_t*);
typedef int (*SendFileToPrinterFn)(const wchar_t*, const wchar_t*, const wchar_t*);

#ifdef __cplusplus
}
#endif
