// What kind of picture some bytes hold, for screens that lay GIFs, PNGs and
// other pictures out differently.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>

namespace kandro::library {

class PictureProbe : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QByteArray imageData READ data WRITE setData NOTIFY changed)
  // Begins with "GIF87a" or "GIF89a".
  Q_PROPERTY(bool isGIF READ isGIF NOTIFY changed)
  // Begins with the first four bytes of the PNG signature.
  Q_PROPERTY(bool isPNG READ isPNG NOTIFY changed)

 public:
  using QObject::QObject;

  QByteArray data() const { return data_; }
  void setData(const QByteArray& data);
  bool isGIF() const;
  bool isPNG() const;

 signals:
  void changed();

 private:
  QByteArray data_;
};

}  // namespace kandro::library
