/* A host program built against an installed chartbridge (pkg-config --cflags --libs chartbridge):
 * it links, and without a printer each function answers as its header says.
 *
 *   host_check BINDIR SCRATCHDIR     BINDIR holds the installed chartgen */
#include <chartbridge/ChartBridge.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int expect(const char* what, int got, int want) {
  if (got == want) return 0;
  fprintf(stderr, "host_check: %s gave %d, not %d\n", what, got, want);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: host_check BINDIR SCRATCHDIR\n");
    return 2;
  }
  wchar_t bin[4096], output[4096], empty[4096];
  if (swprintf(bin, 4096, L"%s", argv[1]) < 0 || swprintf(output, 4096, L"%s/out/chart.prn", argv[2]) < 0 ||
      swprintf(empty, 4096, L"%s", argv[2]) < 0) {
    fprintf(stderr, "host_check: paths too long\n");
    return 2;
  }
  int failed = 0;
  failed += expect("SendFileToPrinter without a printer", SendFileToPrinter(L"", L"chart.prn", L"chart"),
                   BRIDGE_ERR_ARGUMENT);
  failed += expect("PrintIDFChart from a folder without chartgen",
                   PrintIDFChart(empty, L"/M 1", L"printer", L"", output), BRIDGE_ERR_NO_GENERATOR);
  /* The installed chartgen runs and refuses options without a chart: its exit code comes back. */
  failed += expect("PrintIDFChart with chartgen refusing its options",
                   PrintIDFChart(bin, L"/M 1", L"printer", L"", output), -1);
  if (failed) return 1;
  printf("host_check: the installed chartbridge links and answers\n");
  return 0;
}
