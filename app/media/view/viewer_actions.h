// The media viewer's Copy, Save As… and Open for the file it shows, with
// the picture turned as the user turned it.
//
// Copy and Save take the turned picture (decoded within 2560 px) when the
// file is no video and is turned; otherwise the file itself. Save As never
// writes over the viewed file. Open hands the file to the desktop's default
// application only when its content is a picture or a video (`canOpen`).
//
// Thread safety: main thread only (the clipboard, the dialogs).
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QString>

namespace kandro::media {

class FilePicker;

class ViewerActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
  Q_PROPERTY(bool isVideo READ isVideo WRITE setIsVideo NOTIFY isVideoChanged)
  Q_PROPERTY(int quarterTurns READ quarterTurns WRITE setQuarterTurns NOTIFY quarterTurnsChanged)
  Q_PROPERTY(bool turned READ turned NOTIFY quarterTurnsChanged)
  Q_PROPERTY(bool canOpen READ canOpen NOTIFY pathChanged)

 public:
  explicit ViewerActions(QObject* parent = nullptr);

  const QString& path() const { return path_; }
  void setPath(const QString& path);
  bool isVideo() const { return isVideo_; }
  void setIsVideo(bool v);
  int quarterTurns() const { return quarterTurns_; }
  void setQuarterTurns(int turns);
  bool turned() const;
  bool canOpen() const { return canOpen_; }

  Q_INVOKABLE void copy();
  // Asks where to save; the answer is written by `saveTo`.
  Q_INVOKABLE void saveAs();
  Q_INVOKABLE bool saveTo(const QString& destination);
  Q_INVOKABLE void open();

  // Tests answer the save dialog themselves; null goes back to the
  // desktop's dialogs.
  void setFilePicker(FilePicker* picker) { picker_ = picker; }

 signals:
  void pathChanged();
  void isVideoChanged();
  void quarterTurnsChanged();

 private:
  // The turned picture when Copy and Save take one.
  std::optional<QImage> turnedPicture();

  QString path_;
  bool isVideo_ = false;
  int quarterTurns_ = 0;
  bool canOpen_ = false;
  std::optional<QImage> decoded_;
  bool decodeTried_ = false;
  FilePicker* picker_ = nullptr;
};

}  // namespace kandro::media
