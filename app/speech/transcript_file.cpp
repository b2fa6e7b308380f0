#include "app/speech/transcript_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/media/prep/media_folders.h"
#include "app/platform/atomic_file.h"
#include "app/platform/qt_json_reader.h"

namespace kandro::speech {

QString transcriptURL(const QString& type, const QString& fileId) {
  if (!media::isMediaKind(type.toStdString())) return {};
  const QString name =
      media::isSafeFileIdPart(fileId.toStdString())
          ? fileId
          : QString::fromLatin1(
                QCryptographicHash::hash(fileId.toUtf8(), QCryptographicHash::Sha256).toHex());
  return media::mediaDirectory(type) + QLatin1Char('/') + name + QStringLiteral(".transcript.json");
}

void saveTranscript(const Transcript& transcript, const QString& type, const QString& fileId) {
  const QString path = transcriptURL(type, fileId);
  if (path.isEmpty()) return;
  QJsonObject object;
  object.insert(QStringLiteral("text"), transcript.text);
  object.insert(QStringLiteral("language"), transcript.language);
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  app::writeFileAtomically(path, bytes);
}

std::optional<Transcript> loadTranscript(const QString& type, const QString& fileId) {
  const QString path = transcriptURL(type, fileId);
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The text of one voice or video note, a few KiB an hour.
  const std::optional<QJsonDocument> doc =
      app::readQtJson(file.readAll(), kandro::json::kDefaultLimits);
  if (!doc || !doc->isObject()) return std::nullopt;
  const QJsonObject object = doc->object();
  const QJsonValue text = object.value(QStringLiteral("text"));
  const QJsonValue language = object.value(QStringLiteral("language"));
  if (!text.isString() || !language.isString()) return std::nullopt;
  return Transcript{text.toString(), language.toString()};
}

}  // namespace kandro::speech
