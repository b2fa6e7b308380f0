#include "app/library/avatar_sheet.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/library/avatar_sheet_file.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/image_helpers.h"

namespace kandro::library {

SheetPtr AvatarSheet::fromFile(QByteArrayView file) {
  auto contents = decodeSheetFile(file);
  if (!contents) return nullptr;
  auto sheet = std::make_shared<AvatarSheet>();
  const int cols = contents->grid.cols, rows = contents->grid.rows;
  const std::size_t count = contents->delays.size();
  double total = 0;
  for (uint32_t d : contents->delays) total += d / 1000.0;
  double start = 0;
  for (std::size_t f = 0; f < count; ++f) {
    const int c = static_cast<int>(f % cols), r = static_cast<int>(f / cols);
    sheet->windows.emplace_back(double(c) / cols, double(rows - 1 - r) / rows, 1.0 / cols,
                                1.0 / rows);
    sheet->times.push_back(start / total);
    start += contents->delays[f] / 1000.0;
  }
  sheet->windows.push_back(sheet->windows.back());
  sheet->times.push_back(1);
  sheet->duration = total;
  sheet->contents = std::move(contents->pixels);
  sheet->bytes = qint64(sheet->contents.height()) * sheet->contents.bytesPerLine();
  return sheet;
}

int AvatarSheet::frameAt(double seconds) const {
  if (!animates()) return 0;
  const double t = std::fmod(std::max(seconds, 0.0), duration) / duration;
  // The last entry closes the cycle and is never a frame of its own.
  const auto last = times.end() - 1;
  const auto it = std::upper_bound(times.begin(), last, t);
  return std::max(0, static_cast<int>(it - times.begin()) - 1);
}

QRectF AvatarSheet::pixelRect(int frame) const {
  const QRectF& w = windows.at(static_cast<std::size_t>(frame));
  const double W = contents.width(), H = contents.height();
  return {w.x() * W, (1 - w.y() - w.height()) * H, w.width() * W, w.height() * H};
}

AvatarSheetStore::AvatarSheetStore(QString folder) : folder_(std::move(folder)) {}

AvatarSheetStore::~AvatarSheetStore() { drain(); }

QString AvatarSheetStore::appFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/kandro/avatar-sheets");
}

QString AvatarSheetStore::name(const QByteArray& data, int side) {
  const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256).left(16);
  return QString::fromLatin1(digest.toHex()) + QLatin1Char('-') + QString::number(side);
}

QString AvatarSheetStore::fileOf(const QString& name) const {
  return folder_ + QLatin1Char('/') + name + QStringLiteral(".sheet");
}

std::optional<QImage> AvatarSheetStore::cachedStill(const QString& name) const {
  std::lock_guard lock(cacheMu_);
  if (const QImage* still = stills_.object(name)) return *still;
  return std::nullopt;
}

SheetPtr AvatarSheetStore::cachedSheet(const QString& name) const {
  std::lock_guard lock(cacheMu_);
  if (const SheetPtr* sheet = sheets_.object(name)) return *sheet;
  return nullptr;
}

int AvatarSheetStore::buildsStarted() const {
  std::lock_guard lock(cacheMu_);
  return builds_;
}

void AvatarSheetStore::drain() {
  // A load may queue a build, and a build queues its finish.
  readQueue_.sync([] {});
  buildQueue_.sync([] {});
  readQueue_.sync([] {});
}

void AvatarSheetStore::still(const QByteArray& data, const QString& name, int side,
                             std::function<void(std::optional<QImage>)> done) {
  readQueue_.async([this, data, name, side, done = std::move(done)] {
    if (auto cached = cachedStill(name)) return done(cached);
    auto still = media::downsampledImage(data, 2.0 * side);
    if (!still || still->isNull()) return done(std::nullopt);
    {
      std::lock_guard lock(cacheMu_);
      stills_.insert(name, new QImage(*still), qsizetype(still->height()) * still->bytesPerLine());
    }
    done(still);
  });
}

void AvatarSheetStore::load(const QByteArray& data, const QString& name, int side,
                            std::function<void(SheetPtr)> done) {
  readQueue_.async([this, data, name, side, done = std::move(done)]() mutable {
    if (SheetPtr sheet = cachedSheet(name)) return done(sheet);
    const QString path = fileOf(name);
    if (SheetPtr sheet = read(path)) {
      std::lock_guard lock(cacheMu_);
      sheets_.insert(name, new SheetPtr(sheet), sheet->bytes);
      return done(sheet);
    }
    if (auto it = waiting_.find(name); it != waiting_.end()) {
      it->second.push_back(std::move(done));
      return;
    }
    waiting_[name].push_back(std::move(done));
    {
      std::lock_guard lock(cacheMu_);
      ++builds_;
    }
    buildQueue_.async([this, data, side, path, name] {
      if (auto file = build(data, side)) {
        ensureFolder();
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(*file) == file->size()) out.commit();
        trim();
      }
      readQueue_.async([this, path, name] { finish(path, name); });
    });
  });
}

void AvatarSheetStore::finish(const QString& path, const QString& name) {
  SheetPtr sheet = read(path);
  if (sheet) {
    std::lock_guard lock(cacheMu_);
    sheets_.insert(name, new SheetPtr(sheet), sheet->bytes);
  }
  auto waiters = std::move(waiting_[name]);
  waiting_.erase(name);
  for (auto& done : waiters) done(sheet);
}

SheetPtr AvatarSheetStore::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const qint64 size = file.size();
  if (size <= 0) return nullptr;
  const uchar* mapped = file.map(0, size);
  SheetPtr sheet = mapped ? AvatarSheet::fromFile(QByteArrayView(mapped, size))
                          : AvatarSheet::fromFile(file.readAll());
  // Reading counts as use: the trim removes the least recently used first.
  if (sheet) file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
  return sheet;
}

void AvatarSheetStore::ensureFolder() {
  if (folderMade_) return;
  folderMade_ = true;
  QDir().mkpath(folder_);
}

void AvatarSheetStore::trim(qint64 limit) {
  QDir dir(folder_);
  if (!dir.exists()) return;
  QFileInfoList items =
      dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  qint64 total = 0;
  for (const QFileInfo& item : items) total += item.size();
  if (total <= limit) return;
  std::stable_sort(items.begin(), items.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() < b.lastModified();
  });
  for (const QFileInfo& item : items) {
    if (total <= limit) break;
    QFile::remove(item.absoluteFilePath());
    total -= item.size();
  }
}

std::optional<QByteArray> AvatarSheetStore::build(const QByteArray& gif, int side) {
  if (side < 1) return std::nullopt;
  QBuffer buffer;
  buffer.setData(gif);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const int n = reader.imageCount();
  if (n < 2) return std::nullopt;
  const std::vector<int> chosen = chosenFrames(n, side);
  const int k = static_cast<int>(chosen.size());
  SheetContents sheet;
  sheet.side = side;
  sheet.grid = sheetGrid(k);
  sheet.pixels =
      QImage(sheet.grid.cols * side, sheet.grid.rows * side, QImage::Format_ARGB32_Premultiplied);
  if (sheet.pixels.isNull()) return std::nullopt;
  sheet.pixels.fill(Qt::transparent);

  QPainter painter(&sheet.pixels);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  int source = 0;
  for (int j = 0; j < k; ++j) {
    const int next = j + 1 < k ? chosen[static_cast<std::size_t>(j) + 1] : n;
    double delay = 0;
    QImage picture;
    // The decoder only moves forward: every frame up to the next chosen one
    // is read, and gives its delay to this cell.
    for (; source < next; ++source) {
      QImage frame = reader.read();
      if (frame.isNull()) return std::nullopt;
      if (picture.isNull()) picture = std::move(frame);
      delay += media::frameDelay(reader.nextImageDelay());
    }
    const double scale = std::max(double(side) / picture.width(), double(side) / picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    const QRectF cell((j % sheet.grid.cols) * side, (j / sheet.grid.cols) * side, side, side);
    painter.save();
    painter.setClipRect(cell);
    painter.drawImage(QRectF(cell.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                      picture);
    painter.restore();
    sheet.delays.push_back(delayMilliseconds(delay));
  }
  painter.end();
  return encodeSheetFile(sheet);
}

}  // namespace kandro::library
