#include "app/media/library/media_library.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "app/media/library/media_library_identity.h"
#include "app/media/library/media_library_settings.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/owner_only_file.h"
#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

using Infos = QList<QFileInfo>;

Infos entriesOf(const QString& folder) {
  return QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

QStringList pathsOf(const Infos& infos) {
  QStringList out;
  out.reserve(infos.size());
  for (const QFileInfo& info : infos) out.push_back(info.filePath());
  return out;
}

// An unreadable date is the distant past.
qint64 modifiedMs(const QFileInfo& info) {
  const QDateTime t = info.lastModified();
  return t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Each date is read once, not once per comparison.
void sortInfosNewestFirst(Infos& infos) {
  std::vector<std::pair<qint64, qsizetype>> order;
  order.reserve(static_cast<std::size_t>(infos.size()));
  for (qsizetype i = 0; i < infos.size(); ++i) order.emplace_back(modifiedMs(infos[i]), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  Infos sorted;
  sorted.reserve(infos.size());
  for (const auto& [ms, i] : order) sorted.push_back(infos[i]);
  infos = std::move(sorted);
}

// Whether `file` lies directly in `folder`, both compared canonically.
bool isDirectlyIn(const QString& file, const QString& folder) {
  const QString parent = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
  return !parent.isEmpty() && parent == QFileInfo(folder).canonicalFilePath();
}

// The name without its last extension; a leading dot starts no extension.
QString stemOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

QStringList firstOfEachPicture(const Infos& candidates, MediaIdentityBatch& batch,
                               const QSet<QString>* hidden, const QString& savedFolder) {
  QStringList out;
  QSet<QString> seen;
  for (const QFileInfo& info : candidates) {
    const QString id = batch.identity(info);
    if (hidden && (hidden->contains(id) || hidden->contains(info.fileName())) &&
        !isDirectlyIn(info.filePath(), savedFolder))
      continue;
    if (seen.contains(id)) continue;
    seen.insert(id);
    out.push_back(info.filePath());
  }
  return out;
}

bool saveInto(const QString& folder, const QString& path) {
  const QFileInfo source(path);
  MediaIdentityBatch batch;
  const QString id = batch.identity(source);
  for (const QFileInfo& entry : entriesOf(folder)) {
    if (batch.identity(entry) == id) return true;
  }
  // The name is the source's last component, so the copy stays in `folder`.
  return !source.fileName().isEmpty() &&
         app::copyToOwnerOnlyFile(path, folder + QLatin1Char('/') + source.fileName());
}

QString trimSpacesAndTabs(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  return s.mid(begin, end - begin);
}

QString captionIn(const QMap<QString, QString>& captions, const QString& id, const QString& name) {
  const auto byId = captions.constFind(id);
  if (byId != captions.constEnd()) return *byId;
  return captions.value(name);
}

}  // namespace

QString savedMediaFolder(const QString& name) { return media::mediaDirectory(name); }
QString savedGIFFolder() { return savedMediaFolder(QStringLiteral("gif-saved")); }
QString savedStickerFolder() { return savedMediaFolder(QStringLiteral("sticker-saved")); }

QStringList listMediaFolder(const QString& folder) { return pathsOf(entriesOf(folder)); }

bool newerMedia(const QString& a, const QString& b) {
  return modifiedMs(QFileInfo(a)) > modifiedMs(QFileInfo(b));
}

void sortNewestFirst(QStringList& files) {
  Infos infos;
  for (const QString& f : files) infos.push_back(QFileInfo(f));
  sortInfosNewestFirst(infos);
  files = pathsOf(infos);
}

QStringList savedGIFs() {
  const QString savedFolder = savedGIFFolder();
  QSet<QString> hidden;
  {
    auto settings = app::openUserSettings();
    for (const QString& h : storedTextList(*settings, app::stored::kHiddenGIFs)) hidden.insert(h);
  }
  Infos saved = entriesOf(savedFolder);
  Infos received = entriesOf(media::mediaDirectory(QStringLiteral("gif")));
  sortInfosNewestFirst(saved);
  sortInfosNewestFirst(received);
  MediaIdentityBatch batch;
  return firstOfEachPicture(saved + received, batch, &hidden, savedFolder);
}

QStringList stickerFiles() {
  return pathsOf(entriesOf(savedStickerFolder()) +
                 entriesOf(media::mediaDirectory(QStringLiteral("sticker"))));
}

QStringList savedStickers() {
  Infos all =
      entriesOf(savedStickerFolder()) + entriesOf(media::mediaDirectory(QStringLiteral("sticker")));
  sortInfosNewestFirst(all);
  MediaIdentityBatch batch;
  return firstOfEachPicture(all, batch, nullptr, QString());
}

bool saveGIF(const QString& path) { return saveInto(savedGIFFolder(), path); }
bool saveSticker(const QString& path) { return saveInto(savedStickerFolder(), path); }

void removeGIF(const QString& path) {
  const QString id = mediaIdentity(path);
  if (isDirectlyIn(path, savedGIFFolder())) QFile::remove(path);
  auto settings = app::openUserSettings();
  QStringList hidden = storedTextList(*settings, app::stored::kHiddenGIFs);
  if (hidden.contains(id)) return;
  hidden.push_back(id);
  storeTextList(*settings, app::stored::kHiddenGIFs, hidden);
}

QString mediaCaption(const QString& path) {
  auto settings = app::openUserSettings();
  return captionIn(storedTextMap(*settings, app::stored::kMediaCaptions), mediaIdentity(path),
                   QFileInfo(path).fileName());
}

void setMediaCaption(const QString& caption, const QString& path) {
  const QString id = mediaIdentity(path);
  auto settings = app::openUserSettings();
  QMap<QString, QString> captions = storedTextMap(*settings, app::stored::kMediaCaptions);
  const QString trimmed = caption.trimmed();
  captions.remove(QFileInfo(path).fileName());
  if (trimmed.isEmpty()) {
    captions.remove(id);
  } else {
    captions.insert(id, trimmed);
  }
  storeTextMap(*settings, app::stored::kMediaCaptions, captions);
}

QString captionFromFileName(const QString& stem) {
  static const QRegularExpression uuid(QStringLiteral(
      "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
  if (uuid.match(stem).hasMatch()) return QString();
  QStringList words;
  QString piece;
  bool lettersOnly = true;
  int length = 0;
  const auto endPiece = [&] {
    if (length >= 2 && lettersOnly) words.push_back(piece);
    piece.clear();
    lettersOnly = true;
    length = 0;
  };
  for (const char32_t c : stem.toUcs4()) {
    if (!QChar::isLetterOrNumber(c)) {
      endPiece();
      continue;
    }
    piece += QString::fromUcs4(&c, 1);
    lettersOnly = lettersOnly && QChar::isLetter(c);
    ++length;
  }
  endPiece();
  if (words.size() < 2) return QString();
  return words.join(QLatin1Char(' ')).toLower();
}

void ensureMediaCaption(const QString& path) {
  if (!mediaCaption(path).isEmpty()) return;
  const QString caption = captionFromFileName(stemOf(path));
  if (!caption.isEmpty()) setMediaCaption(caption, path);
}

QStringList filterMedia(const QStringList& files, const QString& query) {
  const QString q = trimSpacesAndTabs(query).toLower();
  if (q.isEmpty()) return files;
  QMap<QString, QString> captions;
  {
    auto settings = app::openUserSettings();
    captions = storedTextMap(*settings, app::stored::kMediaCaptions);
  }
  MediaIdentityBatch batch;
  QStringList out;
  for (const QString& path : files) {
    if (stemOf(path).toLower().contains(q)) {
      out.push_back(path);
      continue;
    }
    if (captions.isEmpty()) continue;
    const QFileInfo info(path);
    if (captionIn(captions, batch.identity(info), info.fileName()).toLower().contains(q))
      out.push_back(path);
  }
  return out;
}

}  // namespace kandro::library
