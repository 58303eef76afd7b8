// The raw printer on CUPS: Create-Job, then one Send-Document streamed in pieces.
#include <cups/cups.h>
#include <fcntl.h>

#include <string>

#include "platform/PrintSpooler.h"

namespace platform {

namespace {

http_t* ConnectToServer() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              30000, nullptr);
  if (http != nullptr) {
    int fd = httpGetFd(http);
    if (fd >= 0) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  return http;
}

bool PrinterExists(http_t* http, const std::string& name) {
  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", name.c_str()) != HTTP_URI_STATUS_OK) {
    return false;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ipp_t* response = cupsDoRequest(http, request, "/");
  bool found = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(response);
  return found;
}

class CupsPrinter final : public RawPrinter {
public:
  CupsPrinter(http_t* http, std::string name) : http_(http), name_(std::move(name)) {}
  ~CupsPrinter() override {
    CancelJob();
    if (http_ != nullptr) httpClose(http_);
  }
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  bool StartJob(std::string_view documentName) override {
    if (jobId_ != 0 || http_ == nullptr) return false;
    std::string title(documentName);
    int id = cupsCreateJob(http_, name_.c_str(), title.c_str(), 0, nullptr);
    if (id <= 0) return false;
    jobId_ = id;
    sending_ = true;
    if (cupsStartDocument(http_, name_.c_str(), jobId_, title.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      CancelJob();
      return false;
    }
    return true;
  }

  int64_t Write(const uint8_t* data, size_t size) override {
    if (!sending_ || size == 0) return -1;
    if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE) {
      return -1;
    }
    written_ += size;
    return static_cast<int64_t>(size);
  }

  bool FinishJob() override {
    if (!sending_) return false;
    if (written_ == 0) {
      // CUPS refuses an empty document; with nothing to print the job is withdrawn instead.
      CancelJob();
      finished_ = true;
      return true;
    }
    sending_ = false;
    if (cupsFinishDocument(http_, name_.c_str()) > IPP_STATUS_OK_CONFLICTING) return false;
    finished_ = true;
    return true;
  }

  void CancelJob() override {
    if (jobId_ == 0 || finished_) return;
    if (sending_) {
      // The document request is still open on this connection: dropping it makes the server
      // discard the partial document; the cancel goes over a new connection.
      httpShutdown(http_);
      httpClose(http_);
      http_ = ConnectToServer();
      sending_ = false;
    }
    if (http_ != nullptr) cupsCancelJob2(http_, name_.c_str(), jobId_, 0);
    jobId_ = 0;
  }

private:
  http_t* http_;
  std::string name_;
  int jobId_ = 0;
  uint64_t written_ = 0;
  bool sending_ = false;
  bool finished_ = false;
};

} // namespace

std::unique_ptr<RawPrinter> OpenRawPrinter(std::string_view printerName) {
  if (printerName.empty()) return nullptr;
  std::string name(printerName);
  http_t* http = ConnectToServer();
  if (http == nullptr) return nullptr;
  if (!PrinterExists(http, name)) {
    httpClose(http);
    return nullptr;
  }
  return std::make_unique<CupsPrinter>(http, std::move(name));
}

} // namespace platform
