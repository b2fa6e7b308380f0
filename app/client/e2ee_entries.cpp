#include "app/client/e2ee_entries.h"

#include <cstdio>
#include <utility>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client_internal.h"

namespace kandro::app::entries {
namespace {

QString text(const char* s) { return QString::fromUtf8(s != nullptr ? s : ""); }

E2EEEventSink* sinkOf(void* ctx) { return static_cast<E2EEEventSink*>(ctx); }

// Runs `job` on the main thread with the sink's status, unless the status is
// gone by then (or there is no sink).
template <class Job>
void postToStatus(void* ctx, Job job) {
  E2EEEventSink* sink = sinkOf(ctx);
  if (sink == nullptr) return;
  postToMainThread([status = QPointer<E2EEStatus>(&sink->status), job = std::move(job)] {
    if (status) job(*status);
  });
}

}  // namespace

void writeConsoleLine(const std::string& line) {
  // One call per line, so lines written from several threads never mix.
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void onE2EEState(char* state, void* ctx) {
  QString s = text(state);
  writeConsoleLine("[Kandro] E2EE keys: " + s.toStdString());
  postToStatus(ctx, [s = std::move(s)](E2EEStatus& status) { status.applyState(s); });
}

void onPeerKeys(char* peerId, char* what, void* ctx) {
  if (peerId == nullptr || what == nullptr) return;
  postToStatus(ctx, [peer = text(peerId), w = text(what)](E2EEStatus& status) {
    status.peerKeysChanged(peer, w);
  });
}

void onE2EEError(char* errorText, long long /*retryAfter*/, void* ctx) {
  postToStatus(ctx, [t = text(errorText)](E2EEStatus& status) { status.noteError(t); });
}

void onE2EEBackup(char* event, long long retryAfter, void* ctx) {
  postToStatus(ctx, [e = text(event), retryAfter](E2EEStatus& status) {
    status.noteBackup(e, static_cast<int64_t>(retryAfter));
  });
}

void onE2EEAccountKeyCreated(void* ctx) {
  postToStatus(ctx, [](E2EEStatus& status) { status.noteAccountKeyCreated(); });
}

void onE2EEPending(char* sender, char* target, char* messageId, char* kind, long long timestamp,
                   unsigned char* data, int length, void* ctx) {
  if (sender == nullptr || target == nullptr || messageId == nullptr || data == nullptr ||
      length <= 0 || ctx == nullptr) {
    return;
  }
  const QString k = text(kind);
  const bool showsRow = k.isEmpty() || k == QLatin1String("media");
  QString id = text(messageId);
  // The mark is kept here, on the SDK thread, so that it is on disk before
  // the SDK forgets the bytes.
  const bool recorded = sinkOf(ctx)->marks.recordWaiting(
      id, showsRow, QByteArray(reinterpret_cast<const char*>(data), length));
  if (!recorded || !showsRow) return;
  postToStatus(ctx, [s = text(sender), t = text(target), id = std::move(id),
                     ts = static_cast<int64_t>(timestamp)](E2EEStatus& status) {
    status.noteWaitingMessage(s, t, id, ts);
  });
}

void onE2EELost(char* messageId, void* ctx) {
  if (messageId == nullptr || ctx == nullptr) return;
  sinkOf(ctx)->marks.markLost(text(messageId));
}

void onE2EESendFailed(char* messageId, char* reason, void* ctx) {
  if (messageId == nullptr) return;
  QString r = reason != nullptr ? text(reason) : QStringLiteral("failed");
  postToStatus(ctx, [id = text(messageId), r = std::move(r)](E2EEStatus& status) {
    status.noteSendFailed(id, r);
  });
}

void onE2EEVerify(char* document, void* ctx) {
  if (document == nullptr) return;
  postToStatus(ctx, [d = text(document)](E2EEStatus& status) { status.noteVerification(d); });
}

void onSealedMediaSent(char* document, void* ctx) {
  if (document == nullptr) return;
  postToStatus(ctx, [d = text(document)](E2EEStatus& status) { status.noteSealedMediaSent(d); });
}

}  // namespace kandro::app::entries
