#include "app/client/e2ee_message_marks.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include "app/platform/app_paths.h"
#include "app/platform/qt_json_reader.h"

namespace kandro::app {
namespace {

struct Decoded {
  std::vector<QString> suspect;
  std::map<QString, E2EEMessageMarks::Waiting> waiting;
};

// The whole document or nothing: one bad entry rejects the file.
// The waiting marks keep whole encrypted messages, any number of them.
std::optional<Decoded> decode(const QByteArray& bytes) {
  const std::optional<QJsonDocument> doc = readQtJson(bytes, kandro::json::kLargeDocumentLimits);
  if (!doc || !doc->isObject()) return std::nullopt;
  const QJsonObject root = doc->object();
  const QJsonValue suspect = root.value(QLatin1String("suspect"));
  const QJsonValue waiting = root.value(QLatin1String("waiting"));
  if (!suspect.isArray() || !waiting.isObject()) return std::nullopt;
  Decoded out;
  for (const QJsonValue& v : suspect.toArray()) {
    if (!v.isString()) return std::nullopt;
    out.suspect.push_back(v.toString());
  }
  const QJsonObject marks = waiting.toObject();
  for (auto it = marks.begin(); it != marks.end(); ++it) {
    if (!it.value().isObject()) return std::nullopt;
    const QJsonObject m = it.value().toObject();
    const QJsonValue showsRow = m.value(QLatin1String("showsRow"));
    const QJsonValue payload = m.value(QLatin1String("payload"));
    const QJsonValue lost = m.value(QLatin1String("lost"));
    if (!showsRow.isBool() || !payload.isString()) return std::nullopt;
    if (!lost.isUndefined() && !lost.isNull() && !lost.isBool()) return std::nullopt;
    const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
        payload.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    E2EEMessageMarks::Waiting w;
    w.showsRow = showsRow.toBool();
    w.payload = *bytes;
    if (lost.isBool()) w.lost = lost.toBool();
    out.waiting.emplace(it.key(), std::move(w));
  }
  return out;
}

}  // namespace

QString E2EEMessageMarks::appFile() {
  QDir().mkpath(appDataFolder());
  return appDataFolder() + QLatin1Char('/') + QLatin1String(kFileName);
}

E2EEMessageMarks::E2EEMessageMarks(QString path) : path_(std::move(path)) {
  // The first use may come from an SDK thread; `changed` belongs to the
  // main thread's observers.
  if (QCoreApplication* app = QCoreApplication::instance();
      app != nullptr && thread() != app->thread()) {
    moveToThread(app->thread());
  }
  load();
}

void E2EEMessageMarks::load() {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return;
  std::optional<Decoded> d = decode(f.readAll());
  if (!d) return;
  std::lock_guard<std::mutex> g(mu_);
  suspectList_ = std::move(d->suspect);
  suspect_ = std::set<QString>(suspectList_.begin(), suspectList_.end());
  waiting_ = std::move(d->waiting);
}

void E2EEMessageMarks::save() {
  QJsonArray suspect;
  for (const QString& id : suspectList_) suspect.append(id);
  QJsonObject waiting;
  for (const auto& [id, w] : waiting_) {
    QJsonObject m{{QStringLiteral("showsRow"), w.showsRow},
                  {QStringLiteral("payload"), QString::fromLatin1(w.payload.toBase64())}};
    if (w.lost) m.insert(QStringLiteral("lost"), *w.lost);
    waiting.insert(id, m);
  }
  const QJsonObject root{{QStringLiteral("suspect"), suspect},
                         {QStringLiteral("waiting"), waiting}};
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
  if (f.commit()) QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void E2EEMessageMarks::notifyChanged() {
  QMetaObject::invokeMethod(
      this, [this] { emit changed(); }, Qt::QueuedConnection);
}

bool E2EEMessageMarks::recordWaiting(const QString& messageId, bool showsRow,
                                     const QByteArray& payload) {
  if (messageId.isEmpty()) return false;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (waiting_.count(messageId) != 0) return false;
    waiting_.emplace(messageId, Waiting{showsRow, payload, std::nullopt});
    save();
  }
  notifyChanged();
  return true;
}

std::optional<E2EEMessageMarks::Waiting> E2EEMessageMarks::takeWaiting(const QString& messageId) {
  std::optional<Waiting> out;
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = waiting_.find(messageId);
    if (it == waiting_.end()) return std::nullopt;
    out = std::move(it->second);
    waiting_.erase(it);
    save();
  }
  notifyChanged();
  return out;
}

bool E2EEMessageMarks::markLost(const QString& messageId) {
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = waiting_.find(messageId);
    if (it == waiting_.end() || it->second.lost.value_or(false)) return false;
    it->second.lost = true;
    save();
  }
  notifyChanged();
  return true;
}

void E2EEMessageMarks::markSuspect(const QString& messageId) {
  if (messageId.isEmpty()) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!suspect_.insert(messageId).second) return;
    if (suspectList_.size() >= kMaxSuspect) {
      suspect_.erase(suspectList_.front());
      suspectList_.erase(suspectList_.begin());
    }
    suspectList_.push_back(messageId);
    save();
  }
  notifyChanged();
}

bool E2EEMessageMarks::isSuspect(const QString& messageId) const {
  std::lock_guard<std::mutex> g(mu_);
  return suspect_.count(messageId) != 0;
}

bool E2EEMessageMarks::isWaiting(const QString& messageId) const {
  std::lock_guard<std::mutex> g(mu_);
  return waiting_.count(messageId) != 0;
}

bool E2EEMessageMarks::showsRow(const QString& messageId) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = waiting_.find(messageId);
  return it != waiting_.end() && it->second.showsRow;
}

bool E2EEMessageMarks::isLost(const QString& messageId) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = waiting_.find(messageId);
  return it != waiting_.end() && it->second.lost.value_or(false);
}

QList<QByteArray> E2EEMessageMarks::waitingPayloads() const {
  std::lock_guard<std::mutex> g(mu_);
  QList<QByteArray> out;
  for (const auto& [id, w] : waiting_) out.push_back(w.payload);
  return out;
}

std::vector<QString> E2EEMessageMarks::suspectIds() const {
  std::lock_guard<std::mutex> g(mu_);
  return suspectList_;
}

void E2EEMessageMarks::wipe() {
  {
    std::lock_guard<std::mutex> g(mu_);
    suspectList_.clear();
    suspect_.clear();
    waiting_.clear();
    QFile::remove(path_);
  }
  notifyChanged();
}

}  // namespace kandro::app
