#include "app/client/e2ee_entries.h"

#include <cstdio>
#include <utility>

#include <QByteArray>
#include <QString>

#include "app/client/e2ee_status.h"
#include "app/client/kandro_client_internal.h"

namespace kandro::app::entries {
namespace {

QString text(const char* s) { return QString::fromUtf8(s != nullptr ? s : ""); }

}  // namespace

void writeConsoleLine(const std::string& line) {
  // One call per line, so lines written from several threads never mix.
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void onE2EEState(char* state, void* /*ctx*/) {
  QString s = text(state);
  writeConsoleLine("[Kandro] E2EE keys: " + s.toStdString());
  postToMainThread([s = std::move(s)] { E2EEStatus::shared().setState(s); });
}

void onPeerKeys(char* peerId, char* what, void* /*ctx*/) {
  if (peerId == nullptr || what == nullptr) return;
  postToMainThread(
      [peer = text(peerId), w = text(what)] { E2EEStatus::shared().notePeerKeys(peer, w); });
}

void onE2EEError(char* errorText, long long /*retryAfter*/, void* /*ctx*/) {
  postToMainThread([t = text(errorText)] { E2EEStatus::shared().setError(t); });
}

void onE2EEBackup(char* event, long long retryAfter, void* /*ctx*/) {
  postToMainThread([e = text(event), retryAfter] {
    E2EEStatus::shared().noteBackup(e, static_cast<int64_t>(retryAfter));
  });
}

void onE2EEAccountKeyCreated(void* /*ctx*/) {
  postToMainThread([] { E2EEStatus::shared().noteAccountKeyCreated(); });
}

void onE2EEPending(char* sender, char* target, char* messageId, char* kind, long long timestamp,
                   unsigned char* data, int length, void* /*ctx*/) {
  if (sender == nullptr || target == nullptr || messageId == nullptr || data == nullptr ||
      length <= 0) {
    return;
  }
  E2EEWaitingMessage m;
  m.sender = text(sender);
  m.target = text(target);
  m.messageId = text(messageId);
  m.kind = text(kind);
  m.timestamp = static_cast<int64_t>(timestamp);
  m.payload = QByteArray(reinterpret_cast<const char*>(data), length);
  postToMainThread([m = std::move(m)] { E2EEStatus::shared().noteWaitingMessage(m); });
}

void onE2EELost(char* messageId, void* /*ctx*/) {
  if (messageId == nullptr) return;
  postToMainThread([id = text(messageId)] { E2EEStatus::shared().noteMessageLost(id); });
}

void onE2EESendFailed(char* messageId, char* reason, void* /*ctx*/) {
  QString r = text(reason);
  if (r.isEmpty()) r = QStringLiteral("failed");
  postToMainThread(
      [id = text(messageId), r = std::move(r)] { E2EEStatus::shared().noteSendFailed(id, r); });
}

void onE2EEVerify(char* document, void* /*ctx*/) {
  if (document == nullptr) return;
  postToMainThread([d = text(document)] { E2EEStatus::shared().noteVerification(d); });
}

void onSealedMediaSent(char* document, void* /*ctx*/) {
  if (document == nullptr) return;
  postToMainThread([d = text(document)] { E2EEStatus::shared().noteSealedMediaSent(d); });
}

}  // namespace kandro::app::entries
