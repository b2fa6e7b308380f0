// Cropping a picture of a message or post draft: the composer hands over one
// draft entry, its picture is decoded away from the main thread (upright, at
// most 2048 pixels, on white), the crop screen shows it, and a confirmed crop
// replaces the entry in the composer's list by one that points at the new
// JPEG and remembers the uncropped source.
//
// Crops never stack: every crop starts from the entry's `original` when it
// has one, so `original` keeps the file the user attached and `url` only the
// latest crop. A crop output that is superseded (a new crop, or a return to
// the source) or that can no longer be used (its entry was removed while the
// screen was open) is deleted when it lies in the private temporary folder;
// the user's file and the `url` of an uncropped entry are never deleted.
//
// Thread safety: main thread only; the decode runs on the global thread pool
// and comes back through a queued call guarded by a QPointer.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include "app/media/prep/draft_files.h"

namespace kandro::chat {

// Longest side of the picture the crop screen gets.
inline constexpr int kCropPicturePixels = 2048;

// The file a crop of `entry` starts from: its `original` when set, else its
// `url`; nothing for a video.
std::optional<QString> cropSource(const media::PostDraftFile& entry);

// The entry that replaces `old` once its crop is confirmed: `result` is the
// new crop's file, or nothing for a return to the uncropped source. The
// replacement has a fresh id, carries `kept` and `thumb` over and clears the
// spoiler, GIF and sticker marks.
media::PostDraftFile croppedEntry(const media::PostDraftFile& old,
                                  const std::optional<QString>& result);

// Stores the confirmed crop of the entry `id` in `files`, deleting the
// superseded crop output of that entry. False when no entry has `id`: the
// list stays as it was and `result`, which nothing refers to, is deleted.
bool applyCrop(std::vector<media::PostDraftFile>& files, const QUuid& id,
               const std::optional<QString>& result);

// The flow for QML. The composer binds `files` to its draft list, calls
// `request` with an entry of it (a map as `draftFileToVariant` gives) and
// stores what `filesEdited` hands back. While `presenting`, the crop screen
// shows `image`; its results go to `applyCropResult` and `cancelCrop`. Only
// the cropped entry's map is rebuilt; the others stay exactly as given.
class PostCropping : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList files READ files WRITE setFiles NOTIFY filesChanged)
  Q_PROPERTY(bool presenting READ presenting NOTIFY croppingChanged)
  // The entry being cropped ("" when none) and its prepared picture.
  Q_PROPERTY(QString targetId READ targetId NOTIFY croppingChanged)
  Q_PROPERTY(QImage image READ image NOTIFY croppingChanged)

 public:
  explicit PostCropping(QObject* parent = nullptr);

  QVariantList files() const { return files_; }
  void setFiles(const QVariantList& files);
  bool presenting() const { return !targetId_.isNull(); }
  QString targetId() const;
  QImage image() const { return image_; }

  // Loads the entry's picture and then presents it; a video, an entry that
  // is no draft file, or a source that is no readable picture ends quietly.
  // A load finishing later replaces the picture shown.
  Q_INVOKABLE void request(const QVariantMap& entry);
  Q_INVOKABLE void cancelCrop();
  // The crop screen's result for the entry `id`: a new file, or "" for the
  // uncropped source. Closes the screen in every case.
  Q_INVOKABLE void applyCropResult(const QString& result, const QString& id);

 signals:
  void filesChanged();
  void croppingChanged();
  // The list with the crop stored, for the composer to keep.
  void filesEdited(const QVariantList& files);

 private:
  void present(const QUuid& id, const QImage& picture);

  QVariantList files_;
  QUuid targetId_;
  QImage image_;
};

}  // namespace kandro::chat
