// `FakeClientTransfers`: the stand-in of the client's transfers part; each
// call is recorded in the stand-in client's log and answered from the
// fields. Test-only.
#pragma once

#include <functional>

#include "app/client/client_call_log_test_support.h"
#include "app/client/client_transfers.h"

namespace kandro::app::testing_support {

class FakeClientTransfers : public ClientTransfers {
 public:
  explicit FakeClientTransfers(FakeCallLog& log) : log_(log) {}

  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) override {
    std::function<bool()> answer = log_.recordAnswer(
        "sendFile|" + path.toStdString() + "|" + peer.toStdString() + "|" + fileId.toStdString(),
        uploadAnswer);
    return answer ? answer() : false;
  }
  bool sendMedia(const QString& peer, const QString& path, const MediaPayload& payload) override {
    return log_.recordAnswer("sendMedia|" + peer.toStdString() + "|" + path.toStdString() + "|" +
                                 payload.jsonString().value_or(""),
                             mediaAnswer);
  }
  std::optional<std::string> forwardMedia(const std::string& to, const std::string& doc) override {
    return log_.recordAnswer("forwardMedia|" + to + "|" + doc, forwardAnswer);
  }
  int downloadFile(const std::string& fileId) override {
    return log_.recordAnswer("download|" + fileId, downloadStatus);
  }
  int downloadMedia(const std::string& fileId, const std::string& type) override {
    return log_.recordAnswer("downloadMedia|" + fileId + "|" + type, downloadStatus);
  }
  int downloadChannelMedia(const std::string& channel, const std::string& fileId) override {
    return log_.recordAnswer("downloadChannel|" + channel + "|" + fileId, downloadStatus);
  }
  int downloadSealedMedia(const std::string& block) override {
    return log_.recordAnswer("downloadSealed|" + block, downloadStatus);
  }
  int cancelDownload(const std::string& fileId) override {
    log_.record("cancelDownload|" + fileId);
    return 0;
  }
  int cancelUpload(const std::string& fileId) override {
    log_.record("cancelUpload|" + fileId);
    return 0;
  }
  bool sendDiagnosticLog(const QString& path) override {
    log_.record("sendDiagnosticLog|" + path.toStdString());
    return false;
  }

  // Runs on the upload's worker (it may block there); empty: the upload fails.
  std::function<bool()> uploadAnswer = [] { return true; };
  int downloadStatus = 0;
  bool mediaAnswer = true;
  std::optional<std::string> forwardAnswer = std::string("fwd-1");

 private:
  FakeCallLog& log_;
};

}  // namespace kandro::app::testing_support
