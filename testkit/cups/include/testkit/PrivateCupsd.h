#pragma once
// A CUPS server of the test's own: configuration, state, spool, logs and a local socket in a
// temporary folder, one raw queue (kPrinter) whose jobs a test-only backend copies into files.
// Start() points this process's CUPS clients at it (CUPS_SERVER and the library's own setting);
// the server is stopped when the object goes away, or when the test process dies.
#include <sys/types.h>

#include <string>
#include <vector>

#include "testkit/TempDir.h"

namespace testkit {

struct CupsJob {
  int id = 0;
  std::string title;
  int state = 0; // an ipp_jstate_t value
};

class PrivateCupsd {
public:
  static constexpr const char* kPrinter = "trovtest";

  // The cupsd program, or "" when CUPS is not installed here.
  static std::string FindCupsd();

  PrivateCupsd() = default;
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Starts the server and waits until it answers for kPrinter; false with the reason and log.
  bool Start(std::string& error);
  void Stop();

  // Every job of kPrinter, finished ones included, in id order.
  std::vector<CupsJob> Jobs() const;
  // Waits until the job is completed, cancelled, aborted or stopped and gives it (id 0 when the
  // job is unknown or does not get there within half a minute).
  CupsJob WaitForJob(int id) const;
  // What the backend received for the job; false when it printed nothing.
  bool PrintedData(int jobId, std::string& data, std::string& title) const;
  std::string Log() const;

private:
  bool WriteConfiguration(std::string& error) const;
  bool WaitUntilReady(std::string& error);

  TempDir dir_;
  pid_t pid_ = -1;
  std::string socket_;
};

} // namespace testkit
