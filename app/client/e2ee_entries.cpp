#include "app/client/e2ee_entries.h"

#include <cstdio>
#include <utility>

#include <QByteArray>
#include <QString>

#include "app/client/app_notifications.h"
#include "app/client/e2ee_message_marks.h"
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
  postToMainThread([s = std::move(s)] { E2EEStatus::shared().applyState(s); });
}

void onPeerKeys(char* peerId, char* what, void* /*ctx*/) {
  if (peerId == nullptr || what == nullptr) return;
  postToMainThread(
      [peer = text(peerId), w = text(what)] { E2EEStatus::shared().peerKeysChanged(peer, w); });
}

void onE2EEError(char* errorText, long long /*retryAfter*/, void* /*ctx*/) {
  postToMainThread([t = text(errorText)] { E2EEStatus::shared().noteError(t); });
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
  const QString k = text(kind);
  const bool showsRow = k.isEmpty() || k == QLatin1String("media");
  QString id = text(messageId);
  // The mark is kept here, on the SDK thread, so that it is on disk before
  // the SDK forgets the bytes.
  const bool recorded = E2EEMessageMarks::shared().recordWaiting(
      id, showsRow, QByteArray(reinterpret_cast<const char*>(data), length));
  if (!recorded || !showsRow) return;
  postToMainThread([s = text(sender), t = text(target), id = std::move(id),
                    ts = static_cast<int64_t>(timestamp)] {
    E2EEStatus::shared().noteWaitingMessage(s, t, id, ts);
  });
}

void onE2EELost(char* messageId, void* /*ctx*/) {
  if (messageId == nullptr) return;
  E2EEMessageMarks::shared().markLost(text(messageId));
}

void onE2EESendFailed(char* messageId, char* reason, void* /*ctx*/) {
  if (messageId == nullptr) return;
  QString r = reason != nullptr ? text(reason) : QStringLiteral("failed");
  postToMainThread([id = text(messageId), r = std::move(r)] {
    emit AppNotifications::instance().e2eeSendFailed(id, r);
  });
}

void onE2EEVerify(char* document, void* /*ctx*/) {
  if (document == nullptr) return;
  postToMainThread([d = text(document)] { E2EEStatus::shared().noteVerification(d); });
}

void onSealedMediaSent(char* document, void* /*ctx*/) {
  if (document == nullptr) return;
  postToMainThread([d = text(document)] { emit AppNotifications::instance().sealedMediaSent(d); });
}

}  // namespace kandro::app::entries
