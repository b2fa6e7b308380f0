// Avatar frame sheets: every frame of a small animated avatar rendered once
// into one grid picture, so that playing it only moves a window over the grid.
//
// `AvatarSheet` is the ready-to-show sheet (immutable, shared). The
// `AvatarSheetStore` owns the pipeline around it: the name of a (picture,
// side) pair, a first-frame still, the build that writes a ".sheet" file into
// the cache folder, the read that turns a file into a sheet, memory caches in
// front and the bound on the folder's size.
//
// Threads: two serial queues, one reading (cache look-ups, stills, every file
// read, the table of waiting loads) and one building (one build at a time in
// the store, the file write and the trim). `still` and `load` call their
// completion exactly once, on the read queue. The memory caches sit under one
// mutex and may be read from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QRectF>
#include <QString>

#include "internal/concurrency/serial_queue.h"

namespace kandro::library {

inline constexpr qsizetype kSheetMemoryCost = 50'331'648;
inline constexpr qsizetype kStillMemoryCost = 25'165'824;
inline constexpr qint64 kSheetFolderBytes = 209'715'200;

class AvatarSheet {
 public:
  // The grid picture (ARGB32_Premultiplied).
  QImage contents;
  // Per frame the part of `contents` to show, in unit space with the origin
  // at the bottom left; one more entry repeating the last frame's.
  std::vector<QRectF> windows;
  // Start of each frame over `duration`, and a closing 1.
  std::vector<double> times;
  double duration = 0;  // seconds
  qint64 bytes = 0;     // memory cost: height × bytes per row

  // Sheets are made from files only.
  static std::shared_ptr<const AvatarSheet> fromFile(QByteArrayView file);

  // Whether the sheet animates: at least two frames (three windows) and a
  // duration above zero.
  bool animates() const { return windows.size() >= 3 && duration > 0; }
  // The frame shown `seconds` after the start, the cycle repeating.
  int frameAt(double seconds) const;
  // A unit window turned into the pixel rectangle of `contents` measured from
  // the top left, as the scene graph wants it.
  QRectF pixelRect(int frame) const;
};

using SheetPtr = std::shared_ptr<const AvatarSheet>;

class AvatarSheetStore {
 public:
  // `folder` is created when first needed; a failure only makes writes fail.
  explicit AvatarSheetStore(QString folder);
  ~AvatarSheetStore();
  AvatarSheetStore(const AvatarSheetStore&) = delete;
  AvatarSheetStore& operator=(const AvatarSheetStore&) = delete;

  // The folder of the app's store: $XDG_CACHE_HOME/kandro/avatar-sheets.
  static QString appFolder();

  // 32 lowercase hex digits of SHA-256[:16], "-", the side.
  static QString name(const QByteArray& data, int side);

  // A still of the first frame, at most 2 × side on its longer side.
  void still(const QByteArray& data, const QString& name, int side,
             std::function<void(std::optional<QImage>)> done);
  // The sheet from memory, else from its file, else built (one build per
  // name; later loads of the same name join it).
  void load(const QByteArray& data, const QString& name, int side,
            std::function<void(SheetPtr)> done);

  std::optional<QImage> cachedStill(const QString& name) const;
  SheetPtr cachedSheet(const QString& name) const;

  // The bytes of a sheet file for a GIF; nothing for fewer than two frames, a
  // frame that does not decode, or a side below 1.
  static std::optional<QByteArray> build(const QByteArray& gif, int side);

  const QString& folder() const { return folder_; }
  QString fileOf(const QString& name) const;
  // Number of builds started since creation (for tests and benchmarks).
  int buildsStarted() const;
  // Waits until both queues have run what was queued so far.
  void drain();
  // Removes the oldest-modified files while the folder holds more than
  // `limit` bytes.
  void trim(qint64 limit = kSheetFolderBytes);

 private:
  SheetPtr read(const QString& path);
  void finish(const QString& path, const QString& name);
  void ensureFolder();

  QString folder_;
  bool folderMade_ = false;  // build queue only

  mutable std::mutex cacheMu_;
  QCache<QString, SheetPtr> sheets_{kSheetMemoryCost};
  QCache<QString, QImage> stills_{kStillMemoryCost};
  int builds_ = 0;  // under cacheMu_

  std::map<QString, std::vector<std::function<void(SheetPtr)>>> waiting_;  // read queue only

  // Last: the destructor drains both before the fields they use go.
  concurrency::SerialQueue readQueue_;
  concurrency::SerialQueue buildQueue_;
};

}  // namespace kandro::library
